#!/bin/sh
# Installs the Debian packages the build and the tests use, when one is
# missing and this runs as root. The build needs the first group; without
# one of the second, the tests that need it say so and skip.
set -u
required="g++ cmake make libgtest-dev"
optional="clang-format clang libclang-rt-14-dev valgrind strace dpkg-dev groff-base man-db \
tmux ansilove python3 util-linux hyperfine time"
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
missing() { for p in $1; do have_pkg "$p" || printf ' %s' "$p"; done; }
need_req=$(missing "$required")
need_opt=$(missing "$optional")
[ -z "$need_req$need_opt" ] && exit 0
if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
  echo "installing:$need_req$need_opt"
  if apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $need_req $need_opt
  then
    exit 0
  fi
  echo "could not install:$need_req$need_opt" >&2
fi
[ -n "$need_opt" ] && echo "note: tests that need these will skip:$need_opt" >&2
if [ -n "$need_req" ]; then
  echo "missing packages:$need_req (install them with: sudo apt-get install$need_req)" >&2
  exit 1
fi
exit 0
