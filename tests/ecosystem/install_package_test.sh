#!/bin/bash
# Build, install and package from the source tree as a user would: `make`,
# `make install PREFIX=/usr DESTDIR=...` and `make package`, as root on a
# machine that lacks the test tools (a stub apt-get records any call, and
# none may come).
# Then checks what they put in place: the files and nothing else, the units
# naming the installed program, compressed manual pages and changelog, the
# hardening of the executable; that the installed example writes the same
# bytes as the binary under test does on examples/; that lintian --pedantic
# has no error or warning for the .deb (every override with its reason); and
# that the .deb installs with dpkg into a scratch root and goes again.
# usage: install_package_test.sh MIRZEL SOURCE_DIR PROGRAMS PAGES
#   PROGRAMS, PAGES: the installed programs and manual pages (docs/NAME.N),
#   comma-separated, as CMakeLists.txt lists them
# Exit 77 when it cannot run here.
set -u
bin=$1
src=$2
IFS=, read -r -a programs <<<"$3"
IFS=, read -r -a pages <<<"$4"
# shellcheck source=tests/ecosystem/lib.sh
. "$(dirname "$0")/lib.sh"
for tool in make cmake cpack dpkg-deb readelf gzip file; do
  need "$tool"
done
need dpkg-shlibdeps "package dpkg-dev; make package needs it"
# A make that runs this test hands down its jobserver; this make is a user's own.
unset MAKEFLAGS MFLAGS MAKELEVEL MAKEFILES

work=$(mktemp -d)
dev_build=""
cleanup() {
  # The background make build (see below), when a failure ends the test first.
  [ -n "$dev_build" ] && kill "$dev_build" 2>/dev/null && wait "$dev_build"
  rm -rf "$work"
}
trap cleanup EXIT
version=$(sed -n 's/^project(mirzel VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")

# expected_files PREFIX: what an install holds below PREFIX, sorted.
expected_files() {
  {
    for p in "${programs[@]}"; do echo "bin/$p"; done
    for u in service timer path; do echo "lib/systemd/system/mirzel@.$u"; done
    for u in service path; do echo "lib/systemd/system/mirzel-stamp@.$u"; done
    for f in README.md changelog.gz copyright keep-last-good.conf write-exports.conf binds.conf \
      examples/MIRZEL.CFG \
      examples/LOGS/HARBOR.LOG examples/LOGS/LAKESIDE.LOG examples/LOGS/PRAIRIE.LOG \
      examples/LOGS/TIDEWATR.LOG; do
      echo "share/doc/mirzel/$f"
    done
    for m in "${pages[@]}"; do
      name=${m##*/}
      echo "share/man/man${name##*.}/$name.gz"
    done
    if [ "$1" = /usr ] && [ -f "$src/packaging/lintian-overrides" ]; then
      echo share/lintian/overrides/mirzel
    fi
  } | LC_ALL=C sort
}
expected=$(expected_files /usr)
examples=share/doc/mirzel/examples

# files DIR: every file below DIR that is not a directory, sorted.
files() { (cd "$1" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort); }

# run_example MIRZEL DIR: copies DIR to a fresh directory, runs MIRZEL there
# and leaves the directory's name in $ran.
run_example() {
  ran=$(mktemp -d "$work/run.XXXXXX")
  cp -R "$2/." "$ran/"
  rm -f "$ran/netstat.asc" "$ran/netstat.ans"
  (cd "$ran" && timeout 20 "$1" </dev/null >console.out 2>&1)
}

# same_run DIR_A DIR_B WHAT: the bulletins and the console of two runs agree.
same_run() {
  local f
  for f in netstat.asc netstat.ans console.out; do
    if [ ! -s "$1/$f" ]; then
      fail "$3: $f is missing or empty"
    elif ! cmp -s "$1/$f" "$2/$f"; then
      fail "$3: $f differs from what $bin writes on examples/"
    fi
  done
}

# gzip_n FILE WHAT: FILE is gzip data with no name and no time stamp in it.
gzip_n() {
  gzip -t "$1" 2>/dev/null || { fail "$2 is not gzip data"; return; }
  # Header bytes 4-7 hold the time stamp, bit 3 of byte 3 says a name follows.
  local header
  header=$(od -An -tx1 -N8 "$1" | tr -d ' \n')
  [ "${header:8:8}" = 00000000 ] || fail "$2 carries a time stamp (gzip without -n)"
  [ $((0x${header:6:2} & 8)) -eq 0 ] || fail "$2 carries a file name (gzip without -n)"
}

# A machine that lacks the test tools, as root: dpkg-query says clang,
# valgrind and ansilove are not installed, id says root, and apt-get only
# writes down that it was called.
stubs=$work/stubs
mkdir -p "$stubs"
cat >"$stubs/apt-get" <<EOF
#!/bin/sh
echo "apt-get \$*" >>"\${APT_CALLS:-$work/apt-get.calls}"
exit 0
EOF
real_dpkg_query=$(command -v dpkg-query || echo /nonexistent)
cat >"$stubs/dpkg-query" <<EOF
#!/bin/sh
for a in "\$@"; do
  case \$a in tmux | ansilove | python3) exit 1 ;; esac
done
exec "$real_dpkg_query" "\$@"
EOF
cat >"$stubs/id" <<'EOF'
#!/bin/sh
[ "$*" = -u ] && { echo 0; exit 0; }
exec /usr/bin/id "$@"
EOF
chmod +x "$stubs"/*
stub_path=$stubs:$PATH
# apt_calls [FILE]: what apt-get was asked, if anything.
apt_calls() { [ -s "${1:-$work/apt-get.calls}" ] && cat "${1:-$work/apt-get.calls}"; }

# The check make test runs first names the missing tools and asks for nothing.
if [ -x "$real_dpkg_query" ]; then
  note=$(PATH=$stub_path "$src/tools/install-deps.sh" --check build test 2>&1) ||
    fail "install-deps.sh --check build test failed with the tools missing: $note"
  for p in tmux ansilove python3; do
    [[ "$note" == *" $p"* ]] || fail "install-deps.sh --check does not name the missing $p: $note"
  done
fi

# make builds the program without asking for anything either; that build
# has a directory of its own and goes on beside make install below.
APT_CALLS=$work/apt-get.build.calls PATH=$stub_path timeout 600 make -C "$src" --no-print-directory \
  build BUILD="$work/dev" CMAKE_FLAGS=-DMIRZEL_TESTS=OFF >"$work/build.log" 2>&1 &
dev_build=$!

# The reference: the binary under test on a copy of examples/.
run_example "$bin" "$src/examples" || fail "$bin on examples/ exited with $?"
reference=$ran

# --- make install ---
build=$work/build
root=$work/root
if ! PATH=$stub_path make -C "$src" --no-print-directory install DIST_BUILD="$build" PREFIX=/usr \
  DESTDIR="$root" >"$work/install.log" 2>&1; then
  tail -n 30 "$work/install.log"
  fail "make install PREFIX=/usr DESTDIR=... failed"
  finish "install and package"
fi
calls=$(apt_calls) && fail "make install called apt-get: $calls"
if ! wait "$dev_build"; then
  tail -n 30 "$work/build.log"
  fail "make build failed"
fi
dev_build=""
calls=$(apt_calls "$work/apt-get.build.calls") && fail "make build called apt-get: $calls"
[ ! -e "$build/tests" ] || fail "make install configured the tests in $build"
top=$(ls -A "$root")
[ "$top" = usr ] || fail "make install wrote outside DESTDIR/usr: $top"
got=$(files "$root/usr")
[ "$got" = "$expected" ] || fail "make install put in place:
$got
want:
$expected"

for p in "${programs[@]}"; do
  [ -x "$root/usr/bin/$p" ] || fail "usr/bin/$p is not executable"
done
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
cmp -s "$src/README.md" "$root/usr/share/doc/mirzel/README.md" ||
  fail "share/doc/mirzel/README.md differs from README.md"
cmp -s "$src/packaging/copyright" "$root/usr/share/doc/mirzel/copyright" ||
  fail "share/doc/mirzel/copyright differs from packaging/copyright"
head -n 1 "$root/usr/share/doc/mirzel/copyright" |
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not in the machine-readable format"

# The changelog and the pages: gzip -9n of the sources with the project's
# version in place of @PROJECT_VERSION@; the changelog's newest entry that
# version.
configured() { sed "s/@PROJECT_VERSION@/$version/g" "$1"; }
changelog=$root/usr/share/doc/mirzel/changelog.gz
gzip_n "$changelog" "share/doc/mirzel/changelog.gz"
gzip -dc "$changelog" | cmp -s - <(configured "$src/packaging/changelog") || fail "changelog.gz is not packaging/changelog"
first=$(gzip -dc "$changelog" | head -n 1)
[ "$first" = "mirzel ($version) unstable; urgency=medium" ] ||
  fail "the changelog's newest entry is '$first', want version $version"
for m in "${pages[@]}"; do
  name=${m##*/}
  page=$root/usr/share/man/man${name##*.}/$name.gz
  gzip_n "$page" "the manual page $name.gz"
  gzip -dc "$page" | cmp -s - <(configured "$src/$m") || fail "$name.gz is not $m"
  gzip -dc "$page" | grep -q "mirzel $version" || fail "$name.gz does not give version $version"
  if command -v man >/dev/null 2>&1; then
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man --warnings -l on the installed $name.gz:
$warnings"
    MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q 'SEE ALSO' ||
      fail "man -l shows no SEE ALSO section of the installed $name.gz"
  fi
done

# The units name the program where this install put it.
units=$root/usr/lib/systemd/system
exec_start=$(grep '^ExecStart=' "$units/mirzel@.service")
[ "$exec_start" = "ExecStart=/usr/bin/mirzel" ] || fail "mirzel@.service has '$exec_start'"
for u in service timer path; do
  if grep -q '@[A-Z_]\+@' "$units/mirzel@.$u"; then fail "mirzel@.$u keeps a placeholder"; fi
done
# Nothing else of the service's text changes on the way: the one placeholder
# (in ExecStart= and in the mirzel-check of ExecStopPost=) becomes /usr/bin.
sed 's|@MIRZEL_BINDIR@|/usr/bin|g' "$src/packaging/mirzel@.service.in" | cmp -s - "$units/mirzel@.service" ||
  fail "mirzel@.service differs from packaging/mirzel@.service.in beyond its program directory"

run_example "$root/usr/bin/mirzel" "$root/usr/$examples" || fail "the installed example exited with $?"
same_run "$ran" "$reference" "the installed binary on the installed example"

# --- make package ---
if ! PATH=$stub_path make -C "$src" --no-print-directory package DIST_BUILD="$build" PREFIX=/usr \
  >"$work/package.log" 2>&1; then
  tail -n 30 "$work/package.log"
  fail "make package failed"
  finish "install and package"
fi
calls=$(apt_calls) && fail "make package called apt-get: $calls"
debs=("$build"/*.deb)
if [ "${#debs[@]}" -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  fail "make package left ${#debs[@]} .deb files: ${debs[*]}"
  finish "install and package"
fi
deb=${debs[0]}
field() { dpkg-deb --field "$deb" "$1"; }
arch=$(dpkg --print-architecture 2>/dev/null || field Architecture)
[ "$(basename "$deb")" = "mirzel_${version}_${arch}.deb" ] ||
  fail "package file $(basename "$deb"), want mirzel_${version}_${arch}.deb"

info=$(dpkg-deb --info "$deb") || fail "dpkg-deb --info failed"
for want in "Package=mirzel" "Version=$version" "Architecture=$arch" "Section=utils" \
  "Suggests=dos2unix, ansilove"; do
  [ "$(field "${want%%=*}")" = "${want#*=}" ] ||
    fail "control field ${want%%=*} is '$(field "${want%%=*}")', want '${want#*=}'"
done
[[ "$(field Maintainer)" == *"<"*"@"*">" ]] || fail "Maintainer '$(field Maintainer)' has no address"
[[ "$(field Description)" == "Network Statistics bulletin writer"* ]] ||
  fail "Description is '$(field Description)'"
# Every installed program is linked static-pie: no loader, no shared
# library, so the package depends on nothing.
for p in "${programs[@]}"; do
  elf=$root/usr/bin/$p
  if ! readelf -h "$elf" | grep -q 'Type: *DYN'; then
    fail "usr/bin/$p is not position-independent (want static-pie)"
  elif readelf -l "$elf" | grep -q 'program interpreter' || readelf -d "$elf" | grep -q '(NEEDED)'; then
    fail "usr/bin/$p is linked dynamically (want static-pie)"
  fi
done
depends=$(field Depends)
[ -z "$depends" ] || fail "Depends '$depends': the programs are static and need no package"
# A static program that asks the C library for a user /etc/passwd lacks
# loads the other services of nsswitch.conf beside its own C library; the
# installed mirzel-check names such a user as unknown instead.
if [ -x "$root/usr/bin/mirzel-check" ]; then
  said=$("$root/usr/bin/mirzel-check" --user no-such-user-of-mirzel "$work" 2>&1)
  status=$?
  [ "$status" = 2 ] && [ "$said" = "mirzel-check: no user no-such-user-of-mirzel" ] ||
    fail "installed mirzel-check --user no-such-user-of-mirzel: status $status, '$said'"
fi
[[ "$info" == *"md5sums"* ]] || fail "the control archive has no md5sums"

# Regular files of the package, against the install; every other entry a directory.
listing=$(dpkg-deb --contents "$deb") || fail "dpkg-deb --contents failed"
packaged=$(awk '$1 ~ /^-/ {print $NF}' <<<"$listing" | sed 's|^\./usr/||' | LC_ALL=C sort)
[ "$packaged" = "$expected" ] || fail "dpkg-deb --contents lists:
$packaged
want:
$expected"
others=$(awk '$1 !~ /^[-d]/' <<<"$listing")
[ -z "$others" ] || fail "the package holds entries that are neither files nor directories:
$others"
stray=$(awk '$1 ~ /^d/ {print $NF}' <<<"$listing" | grep -v '^\./$\|^\./usr/' || true)
[ -z "$stray" ] || fail "the package has directories outside usr/: $stray"

# The packaged executables as Debian's hardening flags make them: PIE,
# relro, bind-now, a stack protector; stripped, and without .comment.
unpacked=$work/unpacked
dpkg-deb --extract "$deb" "$unpacked"
for p in "${programs[@]}"; do
  exe=$unpacked/usr/bin/$p
  header=$(readelf --file-header "$exe")
  dynamic=$(readelf --dynamic "$exe")
  segments=$(readelf --program-headers "$exe")
  sections=$(readelf --sections "$exe")
  [[ "$header" == *"DYN (Position-Independent Executable file)"* ]] || fail "$p is not PIE"
  [[ "$segments" == *GNU_RELRO* ]] || fail "$p has no relro segment"
  [[ "$dynamic" == *BIND_NOW* || "$dynamic" == *"Flags: NOW"* ]] || fail "$p is not bound now"
  [[ "$sections" != *" .comment "* ]] || fail "$p keeps a .comment section"
  [[ "$sections" != *" .symtab "* ]] || fail "$p is not stripped"
  # Asked of make install's copy, which keeps its symbols, also when linked static.
  readelf --symbols --wide "$root/usr/bin/$p" | grep -q __stack_chk_fail ||
    fail "$p has no stack protector"
done

# lintian, pedantic: no error, no warning; an override only with a comment
# that gives its reason.
if command -v lintian >/dev/null 2>&1; then
  report=$(lintian --pedantic --show-overrides "$deb" 2>&1 | grep -v '^running with root privileges')
  bad=$(grep '^[EW]: ' <<<"$report")
  [ -z "$bad" ] || fail "lintian --pedantic reports:
$report"
  overrides=$src/packaging/lintian-overrides
  if [ -f "$overrides" ]; then
    unjustified=$(awk '/^#/ {why = 1; next} /^[[:space:]]*$/ {why = 0; next} !why' "$overrides")
    [ -z "$unjustified" ] || fail "lintian overrides without a comment before them: $unjustified"
  fi
else
  echo "note: lintian is not installed; the .deb was not linted (make test-package installs it)"
fi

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
# dpkg wants ldconfig and start-stop-daemon on PATH, which a user's lacks.
dpkg_here() {
  PATH=$PATH:/usr/sbin:/sbin dpkg --instdir="$inst" --admindir="$admin" --log="$work/dpkg.log" --force-not-root \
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
[ "$got" = "$expected" ] || fail "dpkg -i put in place:
$got
want:
$expected"
for f in $expected; do
  [[ "$f" == bin/* ]] && continue
  cmp -s "$root/usr/$f" "$inst/usr/$f" || fail "$f from the package differs from make install's"
done
run_example "$inst/usr/bin/mirzel" "$inst/usr/$examples" || fail "the packaged example exited with $?"
same_run "$ran" "$reference" "the packaged binary on the packaged example"

dpkg_here --remove mirzel >"$work/dpkg.out" 2>&1 || { cat "$work/dpkg.out"; fail "dpkg --remove failed"; }
left=$(files "$inst")
[ -z "$left" ] || fail "dpkg --remove left files behind: $left"
finish "install and package"
