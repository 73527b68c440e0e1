// The runs of mirzel in a race against a Swapper: at least the number
// asked for, and on until both sides of the race were met, ten times as
// many at most, since a loaded machine may give the swapper few turns.
#ifndef MIRZEL_TESTS_STRESS_RACE_RUNS_H_
#define MIRZEL_TESTS_STRESS_RACE_RUNS_H_

#include <gtest/gtest.h>

#include <functional>

#include "support/binary_run.h"

namespace mirzel::testing {

// How often each side of the race was met.
struct RaceSides {
  int refused = 0;    // the run refused the swapped name
  int completed = 0;  // the run went through with what it met
};

// What one run of a race gave: its number (from 0) and its result; the
// side it met is counted in `met`.
using RaceRun = std::function<void(int run, const BinaryResult& r, RaceSides& met)>;

// Runs mirzel with `options` until the runs above are made, each told to
// `tell`. A fatal failure in `tell` ends the runs (the caller sees it with
// HasFatalFailure()).
inline RaceSides race_runs(int runs, const BinaryOptions& options, const RaceRun& tell) {
  RaceSides met;
  for (int i = 0; i < runs || ((met.refused == 0 || met.completed == 0) && i < 10 * runs); ++i) {
    tell(i, run_binary(options), met);
    if (::testing::Test::HasFatalFailure()) break;
  }
  return met;
}

}  // namespace mirzel::testing

#endif  // MIRZEL_TESTS_STRESS_RACE_RUNS_H_
