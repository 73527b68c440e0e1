#!/bin/sh
# Renders bulletins to PNG as a caller sees them, with ansilove's code page
# 437 font on an 80-column screen.
#
#   tools/render-bulletin.sh FILE STYLE OUT.png
#       one bulletin: STYLE X reads "@X" colour codes, A and I are taken as
#       ANSI (a style I file has no codes at all, so it shows as plain text)
#   tools/render-bulletin.sh --examples [MIRZEL [DIR]]
#       the pictures of the three styles from examples/: runs MIRZEL (default
#       build/mirzel) on a copy of examples/ with line 6 set to X, I and A,
#       and writes DIR/bulletin-x.png, bulletin-i.png, bulletin-a.png
#       (default DIR: docs/); the style A picture is its ANSI file
#   tools/render-bulletin.sh --html [MIRZEL [DIR]]
#       the web page that mirzel-view --to=html (beside MIRZEL) makes of the
#       style A ANSI file of examples/, as headless Chromium shows it:
#       DIR/bulletin-html.png. Fonts differ from machine to machine, so
#       unlike the others this picture is not compared by the tests.
#
# ansilove and chromium are installed with apt-get when they are missing and
# this runs as root.
set -eu

die() {
  echo "render-bulletin: $*" >&2
  exit 1
}

need_ansilove() {
  command -v ansilove >/dev/null 2>&1 && return 0
  "$(dirname "$0")/install-deps.sh" ansilove || die "ansilove is missing"
}

need_chromium() {
  command -v chromium >/dev/null 2>&1 && return 0
  "$(dirname "$0")/install-deps.sh" chromium fonts-dejavu-core || die "chromium is missing"
}

# render FILE STYLE OUT
render() {
  case "$2" in
    X | x) type=pcb ;;
    A | a | I | i) type=ans ;;
    *) die "unknown style '$2' (X, A or I)" ;;
  esac
  [ -f "$1" ] || die "no such bulletin: $1"
  ansilove -q -t "$type" -o "$3" "$1" >/dev/null || die "ansilove failed on $1"
}

# Line N of a DOS text file, without its CR; a backslash becomes a slash.
cfg_line() {
  sed -n "$2{s/\r\$//;s|\\\\|/|g;p;q}" "$1"
}

# setup [MIRZEL [DIR]]: sets root, bin and out (absolute) and a scratch
# directory work, removed at the end.
setup() {
  root=$(cd "$(dirname "$0")/.." && pwd)
  bin=${1:-$root/build/mirzel}
  out=${2:-$root/docs}
  [ -x "$bin" ] || die "no mirzel binary at $bin (run make first, or name it)"
  bin=$(cd "$(dirname "$bin")" && pwd)/$(basename "$bin")
  mkdir -p "$out"
  out=$(cd "$out" && pwd)
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
}

examples() {
  setup "$@"
  for style in X I A; do
    dir=$work/$style
    mkdir "$dir"
    cp -R "$root/examples/LOGS" "$dir/"
    # Line 6 is the style letter; every line keeps its CR LF.
    sed "6s/^.*\r\$/$style\r/" "$root/examples/MIRZEL.CFG" >"$dir/MIRZEL.CFG"
    [ "$(cfg_line "$dir/MIRZEL.CFG" 6)" = "$style" ] || die "could not set line 6 to $style"
    (cd "$dir" && "$bin" </dev/null >console.txt 2>&1) ||
      die "mirzel failed for style $style: $(tr -d '\r' <"$dir/console.txt")"
    if [ "$style" = A ]; then bulletin=$(cfg_line "$dir/MIRZEL.CFG" 8); else bulletin=$(cfg_line "$dir/MIRZEL.CFG" 7); fi
    lower=$(echo "$style" | tr XIA xia)
    render "$dir/$bulletin" "$style" "$out/bulletin-$lower.png"
    echo "$out/bulletin-$lower.png"
  done
}

# html [MIRZEL [DIR]]: the picture of the page of style A's ANSI file.
html() {
  setup "$@"
  view=$(dirname "$bin")/mirzel-view
  [ -x "$view" ] || die "no mirzel-view beside $bin"
  cp -R "$root/examples/." "$work/"
  rm -f "$work/netstat.asc" "$work/netstat.ans"
  (cd "$work" && "$bin" </dev/null >console.txt 2>&1) ||
    die "mirzel failed: $(tr -d '\r' <"$work/console.txt")"
  "$view" --to=html -o "$work/page.html" "$work/$(cfg_line "$work/MIRZEL.CFG" 8)" ||
    die "mirzel-view --to=html failed"
  # The page: 16 pixels of margin around 80 columns of 10 and rows of 20.
  rows=$(grep -c '^<div>' "$work/page.html")
  set -- --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync --user-data-dir="$work/profile" --hide-scrollbars \
    --force-device-scale-factor=1 --window-size=832,$((32 + 20 * rows)) \
    --screenshot="$out/bulletin-html.png" "file://$work/page.html"
  [ "$(id -u)" = 0 ] && set -- --no-sandbox "$@"
  chromium "$@" >"$work/chromium.log" 2>&1 || die "chromium failed: $(tail -n 5 "$work/chromium.log")"
  echo "$out/bulletin-html.png"
}

case "${1:-}" in
  --html)
    need_chromium
    shift
    html "$@"
    ;;
  --examples)
    need_ansilove
    shift
    examples "$@"
    ;;
  -h | --help | "")
    sed -n '2,20s/^# \{0,1\}//p' "$0"
    [ $# -gt 0 ] || exit 1
    ;;
  *)
    [ $# -eq 3 ] || die "usage: $0 FILE STYLE OUT.png, $0 --examples [MIRZEL [DIR]] or $0 --html [MIRZEL [DIR]]"
    need_ansilove
    render "$1" "$2" "$3"
    ;;
esac
