#!/bin/sh
# The Debian packages mirzel needs, in groups, checked or installed. Each
# make target names the groups it uses; the sizes are what a new Debian 12
# root takes for them (README.md, "For developers").
#
#   build         g++ cmake make: `make`, `make demo`, `make install`
#   package       dpkg-dev file: `make package` (dpkg-shlibdeps finds the Depends)
#   test          libgtest-dev, without which no test is built, and the tools
#                 single tests of `make test` use, each of which skips with
#                 its reason when its tool is missing (./setup test)
#   test-package  what the packaging checks use: `make test-package`
#   test-slow     the browser: `make test-slow`
#   clang         the second compiler: `make test-clang`
#   format        clang-format: `make format`, `make format-check`
#   fuzz          clang and its fuzzer runtime: `make fuzz`
#   valgrind      `make valgrind`
#   fresh         mmdebstrap: `make test-fresh` (a new Debian root)
#   ci            every group above: what .ci/run runs (`make test-deps`)
#
#   tools/install-deps.sh --check GROUP|PKG...
#       names what is missing and how to install it; exits 1 when a package
#       the command cannot do without is missing (the optional test tools
#       only get a note). Installs nothing.
#   tools/install-deps.sh GROUP|PKG...
#       installs what is missing with apt-get (`./setup`, `make deps`, `make
#       test-deps`, each make target that needs more than `make test`, CI):
#       as root, or through sudo; where there is no sudo, or sudo refuses,
#       it names them and exits 1.
set -u

# Group name -> the packages it needs, and those it can do without.
required_of() {
  case $1 in
    build) echo "g++ cmake make" ;;
    package) echo "dpkg-dev file" ;;
    test | test-slow) echo "libgtest-dev" ;;
    test-package) echo "libgtest-dev dpkg-dev file" ;;
    clang) echo "clang" ;;
    format) echo "clang-format" ;;
    fuzz) echo "clang libclang-rt-14-dev" ;;
    valgrind) echo "valgrind" ;;
    fresh) echo "mmdebstrap" ;;
    ci)
      for g in build package test test-package test-slow clang format fuzz valgrind fresh; do
        required_of "$g"
      done
      ;;
    *) echo "$1" ;;
  esac
}
optional_of() {
  case $1 in
    # setpriv, prlimit, unshare: util-linux; tmux: the terminal tests; groff
    # and man: the manual pages; ansilove and python3: the pictures;
    # systemd-analyze: the units the exports and binkd tests install.
    test) echo "util-linux tmux groff-base man-db ansilove python3 systemd" ;;
    test-package) echo "util-linux lintian systemd dos2unix less groff-base man-db" ;;
    test-slow) echo "util-linux chromium fonts-dejavu-core" ;;
    ci)
      for g in test test-package test-slow; do
        optional_of "$g"
      done
      ;;
  esac
}

have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
# missing WORDS [KNOWN]: the packages of WORDS that are not installed, each
# once, those of KNOWN left out.
missing() {
  seen=" ${2:-} "
  for p in $1; do
    case $seen in *" $p "*) continue ;; esac
    seen="$seen$p "
    have_pkg "$p" || printf ' %s' "$p"
  done
}

check=no
if [ "${1:-}" = --check ]; then
  check=yes
  shift
fi
if [ $# -eq 0 ]; then
  sed -n '2,28s/^# \{0,1\}//p' "$0" >&2
  exit 2
fi
if ! command -v dpkg-query >/dev/null 2>&1; then
  # Not Debian: the build itself says what it cannot find.
  [ "$check" = yes ] && exit 0
  echo "install-deps: no dpkg-query here; install the packages of: $*" >&2
  exit 1
fi

required=""
optional=""
for group in "$@"; do
  required="$required $(required_of "$group")"
  optional="$optional $(optional_of "$group")"
done
need_req=$(missing "$required")
need_opt=$(missing "$optional" "$required")

if [ "$check" = yes ]; then
  if [ -n "$need_opt" ]; then
    echo "note: tests that need these packages will skip:$need_opt" >&2
    echo "      (install them with: tools/install-deps.sh $*)" >&2
  fi
  if [ -n "$need_req" ]; then
    echo "missing packages:$need_req" >&2
    echo "      (install them with: sudo apt-get install$need_req, or ./setup demo / test)" >&2
    exit 1
  fi
  exit 0
fi

need="$need_req$need_opt"
[ -z "$need" ] && exit 0
if [ "$(id -u)" = 0 ]; then
  as_root=""
elif command -v sudo >/dev/null 2>&1; then
  as_root=sudo
else
  echo "missing packages:$need (install them as root with: apt-get install$need)" >&2
  exit 1
fi
if ! command -v apt-get >/dev/null 2>&1; then
  echo "missing packages:$need, and no apt-get here to install them" >&2
  exit 1
fi
echo "installing:$need${as_root:+ (through sudo)}" >&2
# sudo clears the environment: env sets the front end on its far side.
# shellcheck disable=SC2086 # one word per package; none or one word of sudo
$as_root apt-get update -qq >&2 &&
  $as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $need >&2 && exit 0
echo "could not install:$need (install them as root with: apt-get install$need)" >&2
exit 1
