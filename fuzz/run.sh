#!/bin/sh
# Builds the libFuzzer targets into fuzz/out/ and runs each for
# FUZZ_SECONDS (default 60; FUZZ_RUNS, when set, bounds the executions
# instead). FUZZ_SEED fixes libFuzzer's random seed (0, the default, lets
# it pick one), so that a gate such as CI explores the same inputs each time
# and any finding it reports can be reproduced. Fails on any crash, leak,
# hang or sanitizer report.
set -eu
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
runs=${FUZZ_RUNS:-}
seed=${FUZZ_SEED:-0}
cxx=${FUZZ_CXX:-clang++}
out=fuzz/out
targets="line_reader config run"

if ! command -v "$cxx" >/dev/null 2>&1; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "installing clang"
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq clang
  else
    echo "fuzz: $cxx is missing (install clang)" >&2
    exit 1
  fi
fi

# The program's core without its main and the real host, and the fake host.
sources="src/host/path_name.cc src/failure/failure_code.cc src/failure/errno_map.cc
  src/failure/report.cc src/failure/run_end.cc src/input/input_file.cc src/input/config.cc
  src/bulletin/bulletin_file.cc src/bulletin/frames.cc src/bulletin/mail_time.cc
  src/bulletin/passes.cc src/run/banner.cc src/run/run.cc tests/support/fake_host.cc"
flags="-std=c++20 -g -O1 -Wall -Wextra -Werror -fsanitize=fuzzer,address,undefined
  -fno-sanitize-recover=all -fno-omit-frame-pointer -Isrc -Itests -Ifuzz"

# Every source compiled once, side by side; then each target linked.
mkdir -p "$out/obj"
echo "fuzz: building $targets"
pids=""
for src in $sources $(for t in $targets; do echo "fuzz/${t}_fuzz.cc"; done); do
  obj="$out/obj/$(echo "$src" | tr / _).o"
  # shellcheck disable=SC2086
  "$cxx" $flags -c -o "$obj" "$src" &
  pids="$pids $!"
done
for pid in $pids; do wait "$pid" || { echo "fuzz: a build failed" >&2; exit 1; }; done
objs=""
for src in $sources; do objs="$objs $out/obj/$(echo "$src" | tr / _).o"; done
for t in $targets; do
  # shellcheck disable=SC2086
  "$cxx" $flags -o "$out/$t" "$out/obj/fuzz_${t}_fuzz.cc.o" $objs
done

failed=""
for t in $targets; do
  # New inputs go to the working corpus; the committed seeds stay as they are.
  mkdir -p "$out/corpus/$t"
  limit="-max_total_time=$seconds"
  [ -n "$runs" ] && limit="-runs=$runs"
  echo "fuzz: running $t ($limit)"
  if ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0 \
     UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
     "$out/$t" "$limit" -seed="$seed" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
       -print_final_stats=1 -artifact_prefix="$out/$t-" \
       "$out/corpus/$t" "fuzz/corpus/$t" >"$out/$t.log" 2>&1; then
    grep -E '^Done|stat::number_of_executed_units' "$out/$t.log" || true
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
