#!/bin/sh
# docs/mirzel.1 renders with every groff warning switched on, and through
# man(1), without a single warning, and shows the sections a reader looks for.
# usage: manpage_test.sh SOURCE_DIR; exit 77 when groff is not installed.
set -u
page=$1/docs/mirzel.1
# shellcheck source=tests/ecosystem/lib.sh
. "$(dirname "$0")/lib.sh"
need groff

warnings=$(groff -man -ww -z "$page" 2>&1) || fail "groff -man -ww -z exited with $?"
[ -z "$warnings" ] || fail "groff -man -ww -z warns:
$warnings"
text=$(groff -man -Tutf8 -P-cbou "$page" 2>/dev/null)
if command -v man >/dev/null 2>&1; then
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man --warnings -l warns:
$warnings"
fi
for section in NAME SYNOPSIS DESCRIPTION CONFIGURATION "EXIT STATUS" SIGNALS DIAGNOSTICS FILES \
  EXAMPLES NOTES; do
  printf '%s\n' "$text" | grep -qx "$section" || fail "no $section section"
done
finish "manual page"
