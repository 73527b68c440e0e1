#!/bin/sh
# The benchmark of bench/README.md: builds two release binaries of mirzel
# (one with the interrupt checks compiled to nothing) and prints the table.
# Not part of `make test`; never run in CI. Takes a few minutes.
#
#   bench/run.sh [--runs N] [--rounds N] [--case-runs N]
#   BENCH_BUILD=dir bench/run.sh     (build directory, default build-bench)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD:-build-bench}
case $build in /*) ;; *) build=$root/$build ;; esac
jobs=$(nproc 2>/dev/null || echo 2)

# strace, hyperfine, valgrind and GNU time come from Debian; install what is
# missing when we may.
"$root/tools/install-deps.sh" python3 strace hyperfine valgrind time

log=$(mktemp)
trap 'rm -f "$log"' EXIT
build_one() {
  if ! { cmake -S "$root" -B "$1" -DCMAKE_BUILD_TYPE=Release -DMIRZEL_TESTS=OFF "$2" &&
    cmake --build "$1" -j "$jobs"; } >"$log" 2>&1; then
    cat "$log" >&2
    echo "bench: the build in $1 failed" >&2
    exit 1
  fi
}
echo "building release binaries in $build and $build-nochecks ..." >&2
build_one "$build" -DMIRZEL_NO_STEP_CHECKS=OFF
build_one "$build-nochecks" -DMIRZEL_NO_STEP_CHECKS=ON

echo "# mirzel benchmark, $(date -u +%Y-%m-%d), $(nproc) cores, $(uname -sr)"
echo
python3 "$root/bench/bench.py" --binary "$build/mirzel" \
  --no-checks-binary "$build-nochecks/mirzel" --examples "$root/examples" "$@"
