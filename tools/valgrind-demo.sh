#!/bin/sh
# One full run of the demo under valgrind's memcheck: a copy of examples/
# in a temporary directory, the binary run there. Fails on any memory error,
# on any leak of any kind, and when the run itself does not end normally.
set -u
if [ $# -ne 1 ]; then
  echo "usage: $0 path/to/mirzel" >&2
  exit 2
fi
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
examples=$(cd "$(dirname "$0")/../examples" && pwd)
command -v valgrind >/dev/null 2>&1 || "$(dirname "$0")/install-deps.sh" valgrind || exit 1

work=$(mktemp -d "${TMPDIR:-/tmp}/mirzel-valgrind-XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
cp -R "$examples/." "$work/"
rm -f "$work/netstat.asc" "$work/netstat.ans"

# 99 is valgrind's verdict alone; the run's own status is anything else.
cd "$work" || exit 1
valgrind --tool=memcheck --error-exitcode=99 --leak-check=full --show-leak-kinds=all \
  --errors-for-leak-kinds=all --log-file="$work/memcheck.log" \
  "$bin" </dev/null >"$work/console.out"
status=$?
cat "$work/memcheck.log"
if [ "$status" -eq 99 ]; then
  echo "valgrind-demo: memcheck found errors or leaks" >&2
  exit 1
fi
if [ "$status" -ne 0 ]; then
  echo "valgrind-demo: the demo run ended with status $status" >&2
  exit 1
fi
for f in netstat.asc netstat.ans; do
  if [ ! -s "$work/$f" ]; then
    echo "valgrind-demo: the run wrote no $f" >&2
    exit 1
  fi
done
if ! grep -q "ERROR SUMMARY: 0 errors" "$work/memcheck.log"; then
  echo "valgrind-demo: memcheck reported errors" >&2
  exit 1
fi
echo "valgrind-demo: no memory errors, no leaks"
