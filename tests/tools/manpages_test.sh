#!/bin/sh
# The manual pages of mirzel-check, mirzel-view and mirzel-stamp render with
# every groff warning switched on, and through man(1), without a warning;
# each has the sections a reader looks for, and mirzel.1 names all three.
# usage: manpages_test.sh SOURCE_DIR; exit 77 when groff is not installed.
set -u
src=$1
# shellcheck source=tests/ecosystem/lib.sh
. "$src/tests/ecosystem/lib.sh"
need groff

for tool in check view stamp; do
  page=$src/docs/mirzel-$tool.1
  [ -f "$page" ] || { fail "docs/mirzel-$tool.1 is missing"; continue; }
  warnings=$(groff -man -ww -z "$page" 2>&1) || fail "mirzel-$tool.1: groff exited with $?"
  [ -z "$warnings" ] || fail "mirzel-$tool.1: groff -man -ww -z warns:
$warnings"
  if command -v man >/dev/null 2>&1; then
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "mirzel-$tool.1: man --warnings -l warns:
$warnings"
  fi
  text=$(groff -man -Tutf8 -P-cbou "$page" 2>/dev/null)
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES "SEE ALSO"; do
    printf '%s\n' "$text" | grep -qx "$section" || fail "mirzel-$tool.1 has no $section section"
  done
  printf '%s\n' "$text" | grep -q "mirzel-$tool @PROJECT_VERSION@" || fail "mirzel-$tool.1 does not give the version from the project"
  see_also=$(printf '%s\n' "$text" | sed -n '/^SEE ALSO$/,$p')
  case $see_also in *"mirzel(1)"*) ;; *) fail "mirzel-$tool.1 does not name mirzel(1) in SEE ALSO" ;; esac
  see_also=$(groff -man -Tutf8 -P-cbou "$src/docs/mirzel.1" 2>/dev/null | sed -n '/^SEE ALSO$/,$p')
  case $see_also in *"mirzel-$tool(1)"*) ;; *) fail "mirzel.1 does not name mirzel-$tool(1) in SEE ALSO" ;; esac
done
finish "3 manual pages"
