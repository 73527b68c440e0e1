#!/bin/sh
# Runs mirzel on the sample configuration in examples/ and shows what it
# wrote. The bulletins stay byte-exact; code page 437 is converted to
# UTF-8 for the terminal only.
set -u
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
cd "$(dirname "$0")/../examples" || exit 1
"$bin"
status=$?
echo
echo "mirzel exited with status $status"
for f in netstat.asc netstat.ans; do
  [ -f "$f" ] || continue
  echo
  echo "---- examples/$f ($(wc -c <"$f") bytes) ----"
  if command -v iconv >/dev/null 2>&1; then
    iconv -f CP437 -t UTF-8 "$f"
  else
    tr -d '\r' <"$f"
  fi
  printf '\033[0m\n'
done
exit $status
