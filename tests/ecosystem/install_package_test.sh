#!/bin/bash
# Install and package from the source tree as a user would: `make install
# PREFIX=/usr DESTDIR=...` and `make package` in a build directory of their
# own, then checks what they put in place, that the manual page renders
# without warnings, that the installed example writes the same bytes as the
# binary under test does on examples/ (what `make demo` writes), and that the
# .deb holds the same files and installs with dpkg into a scratch root.
# usage: install_package_test.sh MIRZEL SOURCE_DIR; exit 77 when it cannot run here.
set -u
bin=$1
src=$2
# shellcheck source=tests/ecosystem/lib.sh
. "$(dirname "$0")/lib.sh"
for tool in make cmake cpack dpkg-deb; do
  need "$tool"
done
# A make that runs this test hands down its jobserver; this make is a user's own.
unset MAKEFLAGS MFLAGS MAKELEVEL MAKEFILES

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# What an install holds, below its prefix; nothing else may be there.
expected_files="bin/mirzel
bin/mirzel-check
bin/mirzel-stamp
bin/mirzel-view
share/doc/mirzel/examples/LOGS/HARBOR.LOG
share/doc/mirzel/examples/LOGS/LAKESIDE.LOG
share/doc/mirzel/examples/LOGS/PRAIRIE.LOG
share/doc/mirzel/examples/LOGS/TIDEWATR.LOG
share/doc/mirzel/examples/MIRZEL.CFG
share/man/man1/mirzel-check.1
share/man/man1/mirzel-stamp.1
share/man/man1/mirzel-view.1
share/man/man1/mirzel.1"
examples=share/doc/mirzel/examples

# files DIR: every file below DIR that is not a directory, sorted.
files() { (cd "$1" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort); }

# run_example MIRZEL DIR: copies DIR to a fresh directory, runs MIRZEL there
# and leaves the directory's name in $ran.
run_example() {
  ran=$(mktemp -d "$work/run.XXXXXX")
  cp -R "$2/." "$ran/"
  rm -f "$ran/NETSTAT.TXT" "$ran/NETSTAT.ANS"
  (cd "$ran" && timeout 20 "$1" </dev/null >console.out 2>&1)
}

# same_run DIR_A DIR_B WHAT: the bulletins and the console of two runs agree.
same_run() {
  local f
  for f in NETSTAT.TXT NETSTAT.ANS console.out; do
    if [ ! -s "$1/$f" ]; then
      fail "$3: $f is missing or empty"
    elif ! cmp -s "$1/$f" "$2/$f"; then
      fail "$3: $f differs from what $bin writes on examples/"
    fi
  done
}

# The reference: the binary under test on a copy of examples/.
run_example "$bin" "$src/examples" || fail "$bin on examples/ exited with $?"
reference=$ran

# --- make install ---
build=$work/build
root=$work/root
if ! make -C "$src" --no-print-directory install BUILD="$build" PREFIX=/usr DESTDIR="$root" \
  CMAKE_FLAGS=-DMIRZEL_TESTS=OFF >"$work/install.log" 2>&1; then
  tail -n 30 "$work/install.log"
  fail "make install PREFIX=/usr DESTDIR=... failed"
  finish "install and package"
fi
top=$(ls -A "$root")
[ "$top" = usr ] || fail "make install wrote outside DESTDIR/usr: $top"
got=$(files "$root/usr")
[ "$got" = "$expected_files" ] || fail "make install put in place:
$got
want:
$expected_files"

[ -x "$root/usr/bin/mirzel" ] || fail "usr/bin/mirzel is not executable"
for f in MIRZEL.CFG LOGS/HARBOR.LOG LOGS/LAKESIDE.LOG LOGS/PRAIRIE.LOG LOGS/TIDEWATR.LOG; do
  installed=$root/usr/$examples/$f
  cmp -s "$src/examples/$f" "$installed" || fail "$examples/$f differs from examples/$f"
  # DOS text as shipped: every line ends with CR LF.
  crlf=$(grep -c $'\r$' "$installed")
  lines=$(wc -l <"$installed")
  if [ "$crlf" -ne "$lines" ] || [ "$lines" -eq 0 ]; then
    fail "$examples/$f has $crlf CR LF line ends in $lines lines"
  fi
done
[ "$(wc -l <"$root/usr/$examples/MIRZEL.CFG")" -gt 9 ] || fail "the installed MIRZEL.CFG has no network record"

page=$root/usr/share/man/man1/mirzel.1
if command -v man >/dev/null 2>&1; then
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man --warnings -l on the installed page:
$warnings"
  MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q 'EXIT STATUS' ||
    fail "man -l shows no EXIT STATUS section of the installed page"
else
  echo "note: man is not installed; the page is checked with groff by the manpage test"
fi

run_example "$root/usr/bin/mirzel" "$root/usr/$examples" || fail "the installed example exited with $?"
same_run "$ran" "$reference" "the installed binary on the installed example"

# --- make package ---
if ! make -C "$src" --no-print-directory package BUILD="$build" PREFIX=/usr \
  CMAKE_FLAGS=-DMIRZEL_TESTS=OFF >"$work/package.log" 2>&1; then
  tail -n 30 "$work/package.log"
  fail "make package failed"
  finish "install and package"
fi
debs=("$build"/*.deb)
if [ "${#debs[@]}" -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  fail "make package left ${#debs[@]} .deb files: ${debs[*]}"
  finish "install and package"
fi
deb=${debs[0]}
version=$(sed -n 's/^project(mirzel VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
field() { dpkg-deb --field "$deb" "$1"; }
arch=$(dpkg --print-architecture 2>/dev/null || field Architecture)
[ "$(basename "$deb")" = "mirzel_${version}_${arch}.deb" ] ||
  fail "package file $(basename "$deb"), want mirzel_${version}_${arch}.deb"

info=$(dpkg-deb --info "$deb") || fail "dpkg-deb --info failed"
for want in "Package=mirzel" "Version=$version" "Architecture=$arch" "Section=utils"; do
  [ "$(field "${want%%=*}")" = "${want#*=}" ] ||
    fail "control field ${want%%=*} is '$(field "${want%%=*}")', want '${want#*=}'"
done
[[ "$(field Maintainer)" == *"<"*"@"*">" ]] || fail "Maintainer '$(field Maintainer)' has no address"
[[ "$(field Description)" == "Network Statistics bulletin writer"* ]] ||
  fail "Description is '$(field Description)'"
for lib in libc6 libstdc++6; do
  [[ ", $(field Depends)" == *", $lib "* ]] ||
    fail "Depends '$(field Depends)' does not name $lib (cpack finds them with dpkg-shlibdeps, package dpkg-dev)"
done
[[ "$info" == *"md5sums"* ]] || fail "the control archive has no md5sums"

# Regular files of the package, against the install; every other entry a directory.
listing=$(dpkg-deb --contents "$deb") || fail "dpkg-deb --contents failed"
packaged=$(awk '$1 ~ /^-/ {print $NF}' <<<"$listing" | sed 's|^\./usr/||' | LC_ALL=C sort)
[ "$packaged" = "$expected_files" ] || fail "dpkg-deb --contents lists:
$packaged
want:
$expected_files"
others=$(awk '$1 !~ /^[-d]/' <<<"$listing")
[ -z "$others" ] || fail "the package holds entries that are neither files nor directories:
$others"
stray=$(awk '$1 ~ /^d/ {print $NF}' <<<"$listing" | grep -v '^\./$\|^\./usr/' || true)
[ -z "$stray" ] || fail "the package has directories outside usr/: $stray"

# --- dpkg -i into a scratch root ---
if ! command -v dpkg >/dev/null 2>&1; then
  echo "note: dpkg is not installed; the package was not installed"
  finish "install and package"
fi
inst=$work/inst
admin=$work/admin
mkdir -p "$inst" "$admin/updates" "$admin/info"
# This machine's package database, so Depends are checked against what it has.
if [ -r /var/lib/dpkg/status ]; then cp /var/lib/dpkg/status "$admin/status"; else : >"$admin/status"; fi
dpkg_here() {
  dpkg --instdir="$inst" --admindir="$admin" --log="$work/dpkg.log" --force-not-root \
    --force-script-chrootless "$@"
}
if ! dpkg_here -i "$deb" >"$work/dpkg.out" 2>&1; then
  cat "$work/dpkg.out"
  fail "dpkg -i into a scratch root failed"
  finish "install and package"
fi
status=$(dpkg-query --admindir="$admin" -W -f='${Status} ${Version}' mirzel 2>&1)
[ "$status" = "install ok installed $version" ] || fail "dpkg-query says '$status'"
got=$(files "$inst/usr")
[ "$got" = "$expected_files" ] || fail "dpkg -i put in place:
$got
want:
$expected_files"
for f in $expected_files; do
  case $f in bin/*) continue ;; esac
  cmp -s "$root/usr/$f" "$inst/usr/$f" || fail "$f from the package differs from make install's"
done
run_example "$inst/usr/bin/mirzel" "$inst/usr/$examples" || fail "the packaged example exited with $?"
same_run "$ran" "$reference" "the packaged binary on the packaged example"

dpkg_here --remove mirzel >"$work/dpkg.out" 2>&1 || { cat "$work/dpkg.out"; fail "dpkg --remove failed"; }
left=$(files "$inst")
[ -z "$left" ] || fail "dpkg --remove left files behind: $left"
finish "install and package"
