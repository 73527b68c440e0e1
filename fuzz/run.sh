#!/bin/sh
# Builds the libFuzzer targets into fuzz/out/ and runs each for
# FUZZ_SECONDS (default 60; 0 builds them and runs none; FUZZ_RUNS, when
# set, bounds the executions instead), up to FUZZ_JOBS (default: the
# processors) at a time. FUZZ_SEED
# fixes libFuzzer's random seed (0, the default, lets it pick one), so that
# a gate such as CI explores the same inputs each time and any finding it
# reports can be reproduced. Fails on any crash, leak,
# hang or sanitizer report.
set -eu
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
runs=${FUZZ_RUNS:-}
seed=${FUZZ_SEED:-0}
cxx=${FUZZ_CXX:-clang++}
out=fuzz/out
targets="line_reader config run"

command -v "$cxx" >/dev/null 2>&1 || tools/install-deps.sh fuzz || exit 1

# The targets are built by the project's own CMake files, with the
# project's warnings as errors.
mkdir -p "$out"
echo "fuzz: building $targets"
# shellcheck disable=SC2086 # one word per target
build() {
  cmake -S . -B "$out/build" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMIRZEL_FUZZ=ON -DMIRZEL_TESTS=OFF -DMIRZEL_WERROR=ON &&
    cmake --build "$out/build" -j "$(nproc 2>/dev/null || echo 2)" --target $targets
}
if ! build >"$out/build.log" 2>&1; then
  echo "fuzz: the build failed; the end of $out/build.log:" >&2
  tail -40 "$out/build.log" >&2
  exit 1
fi

if [ "$seconds" = 0 ] && [ -z "$runs" ]; then
  echo "fuzz: built; FUZZ_SECONDS=0 runs none"
  exit 0
fi

# fuzz_one T: runs target T, its output in $out/T.log; fails on a finding.
fuzz_one() {
  # New inputs go to the working corpus; the committed seeds stay as they are.
  mkdir -p "$out/corpus/$1"
  ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$out/build/fuzz/$1" "$limit" -seed="$seed" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
      -print_final_stats=1 -artifact_prefix="$out/$1-" \
      "$out/corpus/$1" "fuzz/corpus/$1" >"$out/$1.log" 2>&1
}

# The targets run side by side, as many at a time as there are processors
# (FUZZ_JOBS), each single-threaded: every one gets its whole time on a
# processor of its own, and the step takes the time of one.
limit="-max_total_time=$seconds"
[ -n "$runs" ] && limit="-runs=$runs"
jobs=${FUZZ_JOBS:-$(nproc 2>/dev/null || echo 1)}
set -- $targets
while [ $# -gt 0 ]; do
  n=0
  while [ $# -gt 0 ] && [ "$n" -lt "$jobs" ]; do
    echo "fuzz: running $1 ($limit)"
    (if fuzz_one "$1"; then echo 0; else echo 1; fi >"$out/$1.status") &
    n=$((n + 1))
    shift
  done
  wait
done
failed=""
for t in $targets; do
  if [ "$(cat "$out/$t.status")" = 0 ]; then
    echo "fuzz: $t: $(grep -E '^Done|stat::number_of_executed_units' "$out/$t.log" | tr '\n' ' ')"
  else
    echo "fuzz: $t FAILED; the end of $out/$t.log:" >&2
    tail -40 "$out/$t.log" >&2
    failed="$failed $t"
  fi
done
if [ -n "$failed" ]; then
  echo "fuzz: failed:$failed" >&2
  exit 1
fi
echo "fuzz: all targets clean"
