#!/bin/sh
# Runs mirzel on the sample configuration in examples/ and shows what it
# wrote, as callers see it, through mirzel-view: the style A pair that the
# sample asks for, then the style X bulletin of the same sample, written in
# a scratch copy with line 6 set to X. The bulletins stay byte-exact; only
# the view converts code page 437 to UTF-8.
# usage: demo.sh BUILD/mirzel (mirzel-view is taken from the same directory)
set -u
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
view=$(dirname "$bin")/mirzel-view
cd "$(dirname "$0")/../examples" || exit 1

# line N: line N of MIRZEL.CFG, without its line end.
line() { sed -n "${1}p" MIRZEL.CFG | tr -d '\r'; }

show() {
  echo
  echo "---- $1 ($(wc -c <"$2") bytes) ----"
  "$view" --color=always "$2"
  echo
}

"$bin"
status=$?
echo
echo "mirzel exited with status $status"
plain=$(line 7)
ansi=$(line 8)
[ -f "$plain" ] && show "style I: examples/$plain (style A's plain file)" "$plain"
[ -f "$ansi" ] && show "style A: examples/$ansi (style A's ANSI file)" "$ansi"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp -R . "$scratch/"
rm -f "$scratch/$plain" "$scratch/$ansi"
sed '6s/^[^\r]*/X/' MIRZEL.CFG >"$scratch/MIRZEL.CFG"
(cd "$scratch" && "$bin" </dev/null >/dev/null)
[ -f "$scratch/$plain" ] && show "style X: the same sample with line 6 set to X" "$scratch/$plain"
exit $status
