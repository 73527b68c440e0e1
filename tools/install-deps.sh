#!/bin/sh
# Installs Debian packages that are missing, when this runs as root; as
# anyone else it names them.
#
#   tools/install-deps.sh           what the build and the tests use: the
#                                   build needs the first group; without one
#                                   of the second, the tests that need it say
#                                   so and skip
#   tools/install-deps.sh PKG...    just these, for a tool that needs them;
#                                   fails when one is still missing
set -u
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
missing() { for p in $1; do have_pkg "$p" || printf ' %s' "$p"; done; }

# Installs the packages named in $1 (each with a leading space); 0 on success.
install() {
  [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1 || return 1
  echo "installing:$1" >&2
  # shellcheck disable=SC2086 # one word per package
  apt-get update -qq >&2 && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $1 >&2 && return 0
  echo "could not install:$1" >&2
  return 1
}

if [ $# -gt 0 ]; then
  need=$(missing "$*")
  [ -z "$need" ] && exit 0
  install "$need" && exit 0
  echo "missing packages:$need (install them with: sudo apt-get install$need)" >&2
  exit 1
fi

required="g++ cmake make libgtest-dev"
optional="clang-format clang libclang-rt-14-dev valgrind strace dpkg-dev groff-base man-db \
tmux ansilove python3 util-linux hyperfine time dos2unix"
need_req=$(missing "$required")
need_opt=$(missing "$optional")
[ -z "$need_req$need_opt" ] && exit 0
install "$need_req$need_opt" && exit 0
[ -n "$need_opt" ] && echo "note: tests that need these will skip:$need_opt" >&2
if [ -n "$need_req" ]; then
  echo "missing packages:$need_req (install them with: sudo apt-get install$need_req)" >&2
  exit 1
fi
exit 0
