# shellcheck shell=sh
# What the ecosystem checks share, sourced by each: skipping with exit 77
# (ctest shows it as skipped) when a tool is missing, and counting failures.
# None of them installs anything: they must not need the network.

skip() {
  echo "SKIP: $*"
  exit 77
}

# need COMMAND [WHY]: skip unless COMMAND is installed.
need() {
  command -v "$1" >/dev/null 2>&1 || skip "$1 is not installed${2:+ ($2)}"
}

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# finish WHAT: exit 1 when anything failed, else say WHAT was checked.
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures failures"
    exit 1
  fi
  echo "$1 checked, 0 failures"
  exit 0
}
