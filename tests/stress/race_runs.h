// The runs of a race against a Swapper: at least the number asked for,
// and on until both sides of the race were met, ten times as many at
// most, since a loaded machine may give the swapper few turns.
#ifndef MIRZEL_TESTS_STRESS_RACE_RUNS_H_
#define MIRZEL_TESTS_STRESS_RACE_RUNS_H_

#include <gtest/gtest.h>

#include <functional>

namespace mirzel::testing {

// How often each side of the race was met.
struct RaceSides {
  int refused = 0;    // the run refused the swapped name
  int completed = 0;  // the run went through with what it met
};

// Calls `run` with the number of each run (from 0) until the runs above
// are made; `run` counts the side it met. A fatal failure in `run` ends
// the runs (the caller sees it with HasFatalFailure()).
inline RaceSides race_runs(int runs, const std::function<void(int run, RaceSides& met)>& run) {
  RaceSides met;
  for (int i = 0; i < runs || ((met.refused == 0 || met.completed == 0) && i < 10 * runs); ++i) {
    run(i, met);
    if (::testing::Test::HasFatalFailure()) break;
  }
  return met;
}

}  // namespace mirzel::testing

#endif  // MIRZEL_TESTS_STRESS_RACE_RUNS_H_
