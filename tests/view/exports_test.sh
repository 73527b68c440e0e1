#!/bin/bash
# The exports drop-in, write-exports.conf: installed into a scratch root
# with the units, systemd-analyze verify finds nothing to say about the
# service with it and keep-last-good.conf; its name sorts after
# keep-last-good.conf; every form but ANSI (the bulletin itself) has a line.
# Then its ExecStartPost= lines run as systemd runs them (split into words,
# in the board directory, the program looked up by name) on a copy of the
# sample after a good run of mirzel --keep-last-good: each file is the
# bulletin now in place in its form, as mirzel-view writes it, and nothing
# else is left in the board directory.
# usage: exports_test.sh BUILD_DIR SOURCE_DIR; exit 77 when it cannot run here.
set -u
build=$1
src=$2
# shellcheck source=tests/ecosystem/lib.sh
. "$src/tests/ecosystem/lib.sh"
need cmake
need systemd-analyze "package systemd"
[ -d /lib/systemd/system ] || skip "no /lib/systemd/system to take the system's own units from"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
if ! DESTDIR=$root cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  fail "cmake --install failed"
  finish "the exports drop-in"
fi
docs=$root/usr/share/doc/mirzel
exports=$docs/write-exports.conf
[ -f "$exports" ] || fail "share/doc/mirzel/write-exports.conf is not installed"

# The unit and both drop-ins, as a sysop puts them.
units=$root/usr/lib/systemd/system
mkdir -p "$root/bin" "$root/etc/systemd/system/mirzel@.service.d"
find /lib/systemd/system/ -maxdepth 1 \( -type f -o -type l \) ! -name 'mirzel@*' \
  -exec cp -P {} "$units/" \;
cp -L /bin/sleep "$root/bin/"
cp -L /usr/bin/sleep /usr/bin/sh "$root/usr/bin/"
cp "$docs/keep-last-good.conf" "$exports" "$root/etc/systemd/system/mirzel@.service.d/"
said=$(cd "$units" && MANPATH=$root/usr/share/man systemd-analyze verify --root="$root" \
  mirzel@.service 2>&1) || fail "systemd-analyze verify with the drop-ins failed"
[ -z "$said" ] || fail "systemd-analyze verify with the drop-ins says:
$said"

first=$(printf '%s\n' keep-last-good.conf write-exports.conf | LC_ALL=C sort | head -n 1)
[ "$first" = keep-last-good.conf ] || fail "write-exports.conf sorts before keep-last-good.conf"
for format in utf8 pipe ctrl-a html text; do
  grep -q "^ExecStartPost=mirzel-view --to=$format " "$exports" ||
    fail "write-exports.conf has no line for --to=$format"
done

# A good run as keep-last-good's drop-in starts it, then these lines.
board=$work/board
cp -R "$src/examples/." "$board/"
rm -f "$board/netstat.asc" "$board/netstat.ans"
printf 'old\r\n' >"$board/netstat.ans"
(cd "$board" && timeout 20 "$root/usr/bin/mirzel" --keep-last-good </dev/null >/dev/null 2>&1) ||
  fail "the sample run failed"
run_lines() {
  local line words
  while IFS= read -r line; do
    read -r -a words <<<"$line"
    (cd "$board" && PATH=$root/usr/bin:/usr/bin:/bin timeout 20 "${words[@]}") ||
      fail "ExecStartPost=$line failed"
  done < <(sed -n 's/^ExecStartPost=//p' "$1")
}
run_lines "$exports"
while IFS= read -r line; do
  read -r -a words <<<"$line"
  format=${words[1]#--to=}
  out=${words[3]}
  if [ ! -s "$board/$out" ]; then
    fail "$out ($format) is missing or empty"
  elif ! "$root/usr/bin/mirzel-view" "--to=$format" "$board/netstat.ans" | cmp -s - "$board/$out"; then
    fail "$out is not the bulletin in place as --to=$format writes it"
  fi
done < <(sed -n 's/^ExecStartPost=//p' "$exports")
leftover=$(cd "$board" && ls | grep -v -x -e LOGS -e MIRZEL.CFG -e NETSTAT.ANS -e NETSTAT.TXT \
  -e netstat.asc -e netstat.ans -e netstat-utf8.ans -e netstat.pip -e netstat.msg \
  -e netstat.html -e netstat-text.txt)
[ -z "$leftover" ] || fail "left in the board directory: $leftover"
finish "the exports drop-in"
