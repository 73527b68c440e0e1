#!/bin/sh
# The benchmark of bench/README.md: builds the floor and the design floor
# (bench/floor.c, static), the measuring helper, mirzel and its tools as
# `make install` builds them (a Release build, installed into a scratch
# root; the build keeps the tools linked dynamically too) and the builds of
# bench/undo.py that take one optimisation out each, then prints the tables. Not part of `make test`; never run in CI. Exits 1 when a verdict
# fails.
#
#   bench/run.sh [--rounds N] [--memory-rounds N] [--top N]
#   BENCH_BUILD=dir bench/run.sh              (build directory, default build-bench)
#   BENCH_CMAKE_FLAGS='-DMIRZEL_STATIC_PIE=OFF' bench/run.sh     (another build of mirzel)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD:-build-bench}
case $build in /*) ;; *) build=$root/$build ;; esac
flags=${BENCH_CMAKE_FLAGS:-}
cc=${CC:-cc}
jobs=$(nproc 2>/dev/null || echo 2)

# strace, valgrind, git (undo.py copies the files git tracks) and iconv (the
# view is set beside it) come from Debian, and so does the static C library
# the floors link; install what is missing when we may.
"$root/tools/install-deps.sh" python3 strace valgrind git libc-bin gcc libc6-dev

log=$(mktemp)
trap 'rm -f "$log"' EXIT
step() {
  what=$1
  shift
  if ! "$@" >"$log" 2>&1; then
    cat "$log" >&2
    echo "bench: $what failed" >&2
    exit 1
  fi
}
# mirzel configured as an install is, into $1, extra CMake flags after it;
# installed below $1/root.
mirzel() {
  dir=$1
  shift
  # shellcheck disable=SC2086 # the flags are words
  step "the build in $dir" cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release \
    -DMIRZEL_TESTS=OFF $flags "$@"
  step "the build in $dir" cmake --build "$dir" -j "$jobs"
  rm -rf "$dir/root"
  step "the install from $dir" env DESTDIR="$dir/root" cmake --install "$dir" --prefix /usr
}

echo "building the floor and mirzel in $build ..." >&2
mkdir -p "$build"
step "the floor" "$cc" -std=c11 -O2 -Wall -Wextra -static -o "$build/floor" "$root/bench/floor.c"
# The design floor is built as every installed program must be: static-pie
# with the hardening of a Debian package (the install test asks it of each).
step "the design floor" "$cc" -std=c11 -O2 -Wall -Wextra -static-pie -fstack-protector-strong \
  -D_FORTIFY_SOURCE=2 -Wl,-z,relro -Wl,-z,now -DDESIGN -o "$build/floor-design" "$root/bench/floor.c"
step "the helper" "$cc" -std=c11 -O2 -Wall -Wextra -o "$build/measure" "$root/bench/measure.c"
mirzel "$build/mirzel"
# One build per optimisation taken out, each from a copy of the tree.
echo "building mirzel once without each optimisation ..." >&2
# shellcheck disable=SC2086 # the flags are words
python3 "$root/bench/undo.py" "$root" "$build" $flags >"$build/undo.txt" 2>"$log" || {
  cat "$log" >&2
  echo "bench: the builds without each optimisation failed" >&2
  exit 1
}

echo "# mirzel benchmark, $(date -u +%Y-%m-%d), $(nproc) cores, $(uname -sr)"
echo
cxx=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/mirzel/CMakeCache.txt")
echo "mirzel: Release build${flags:+ with $flags}, $("$cxx" --version | head -n 1);" \
  "floor: $("$cc" --version | head -n 1)."
echo
python3 "$root/bench/bench.py" --floor "$build/floor" --design-floor "$build/floor-design" \
  --mirzel "$build/mirzel/root/usr/bin/mirzel" --tools "$build/mirzel/root/usr/bin" \
  --tools-dynamic "$build/mirzel" --variants "$build/undo.txt" \
  --measure "$build/measure" --examples "$root/examples" "$@"
