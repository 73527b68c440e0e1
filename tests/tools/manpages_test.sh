#!/bin/sh
# The manual pages of mirzel-check, mirzel-view, mirzel-stamp and MIRZEL.CFG
# render with every groff warning switched on, and through man(1), without a
# warning; each has the sections a reader of its kind looks for and gives the
# project's version. The five pages, mirzel.1 among them, lead to each other:
# mirzel.1 and mirzel.cfg.5 name every other page in SEE ALSO, each tool's
# page names mirzel(1) and mirzel.cfg(5).
# usage: manpages_test.sh SOURCE_DIR; exit 77 when groff is not installed.
set -u
src=$1
# shellcheck source=tests/ecosystem/lib.sh
. "$src/tests/ecosystem/lib.sh"
need groff

render() { groff -man -Tutf8 -P-cbou "$src/docs/$1" 2>/dev/null; }

# has_sections PAGE TEXT SECTION...: PAGE's rendered TEXT has each SECTION.
has_sections() {
  page=$1 text=$2
  shift 2
  for section; do
    printf '%s\n' "$text" | grep -qx "$section" || fail "$page has no $section section"
  done
}

# names PAGE REF...: the SEE ALSO of PAGE names each REF.
names() {
  page=$1
  shift
  see_also=$(render "$page" | sed -n '/^SEE ALSO$/,$p' | tr -s ' \n' '  ')
  for ref; do
    case $see_also in *"$ref"*) ;; *) fail "$page does not name $ref in SEE ALSO" ;; esac
  done
}

for page in mirzel-check.1 mirzel-view.1 mirzel-stamp.1 mirzel.cfg.5; do
  file=$src/docs/$page
  [ -f "$file" ] || { fail "docs/$page is missing"; continue; }
  warnings=$(groff -man -ww -z "$file" 2>&1) || fail "$page: groff exited with $?"
  [ -z "$warnings" ] || fail "$page: groff -man -ww -z warns:
$warnings"
  if command -v man >/dev/null 2>&1; then
    warnings=$(MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$page: man --warnings -l warns:
$warnings"
  fi
  text=$(render "$page")
  case $page in
    *.5)
      has_sections "$page" "$text" NAME SYNOPSIS DESCRIPTION EXAMPLES "SEE ALSO"
      version="mirzel @PROJECT_VERSION@"
      ;;
    *)
      has_sections "$page" "$text" NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES "SEE ALSO"
      version="${page%.1} @PROJECT_VERSION@"
      names "$page" "mirzel(1)" "mirzel.cfg(5)"
      ;;
  esac
  printf '%s\n' "$text" | grep -q "$version" || fail "$page does not give the version from the project"
done
names mirzel.1 "mirzel.cfg(5)" "mirzel-check(1)" "mirzel-view(1)" "mirzel-stamp(1)"
names mirzel.cfg.5 "mirzel(1)" "mirzel-check(1)" "mirzel-view(1)" "mirzel-stamp(1)"
finish "5 manual pages"
