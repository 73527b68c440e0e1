#!/bin/sh
# Installs the Debian packages the build and the tests need, when one is
# missing and this runs as root. Anything else only reports what is missing.
set -u
need=""
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
for pkg in g++ cmake make libgtest-dev clang-format; do
  have_pkg "$pkg" || need="$need $pkg"
done
[ -z "$need" ] && exit 0
if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
  echo "installing:$need"
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $need && exit 0
  echo "could not install:$need" >&2
  exit 1
fi
echo "missing packages:$need (install them with: sudo apt-get install$need)" >&2
exit 1
