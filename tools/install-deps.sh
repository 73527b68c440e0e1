#!/bin/sh
# The Debian packages mirzel needs, in groups, checked or installed.
#
#   build     g++ cmake make: `make`, `make demo`, `make install`
#   package   dpkg-dev file: `make package` (dpkg-shlibdeps finds the Depends)
#   test      libgtest-dev, without which no test is built; and the tools of
#             single tests and CI checks, each of which skips with its
#             reason when its tool is missing
#   fresh     mmdebstrap: `make test-fresh` alone (a new Debian root)
#
#   tools/install-deps.sh --check GROUP|PKG...
#       names what is missing and how to install it; exits 1 when a package
#       the command cannot do without is missing (the optional test tools
#       only get a note). Installs nothing.
#   tools/install-deps.sh GROUP|PKG...
#       installs what is missing with apt-get (`./setup`, `make deps`, `make
#       test-deps`, CI, and a tool that needs one package, as `make fuzz`
#       needs clang): as root, or through sudo; where there is no sudo, or
#       sudo refuses, it names them and exits 1.
set -u

# Group name -> the packages it needs, and those it can do without.
required_of() {
  case $1 in
    build) echo "g++ cmake make" ;;
    package) echo "dpkg-dev file" ;;
    test) echo "libgtest-dev" ;;
    fresh) echo "mmdebstrap" ;;
    *) echo "$1" ;;
  esac
}
optional_of() {
  case $1 in
    test)
      echo "clang clang-format libclang-rt-14-dev valgrind groff-base man-db tmux ansilove python3 \
lintian systemd dos2unix less util-linux chromium fonts-dejavu-core"
      ;;
  esac
}

have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
missing() { for p in $1; do have_pkg "$p" || printf ' %s' "$p"; done; }

check=no
if [ "${1:-}" = --check ]; then
  check=yes
  shift
fi
if [ $# -eq 0 ]; then
  sed -n '2,21s/^# \{0,1\}//p' "$0" >&2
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
need_opt=$(missing "$optional")

if [ "$check" = yes ]; then
  if [ -n "$need_opt" ]; then
    echo "note: tests that need these packages will skip:$need_opt" >&2
    echo "      (install them with: ./setup test)" >&2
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
