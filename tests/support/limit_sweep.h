// Sweeping an address-space limit across the band where a program's
// allocations start to fail: the lowest limit at which a run is good,
// found by halving, and a board whose texts and log lines are long enough
// to need memory.
#ifndef MIRZEL_TESTS_SUPPORT_LIMIT_SWEEP_H_
#define MIRZEL_TESTS_SUPPORT_LIMIT_SWEEP_H_

#include <cstddef>

#include "support/binary_run.h"

namespace mirzel::testing {

// The lowest limit (to `step`) in [lo, hi) for which `good(limit)` holds;
// `good` is taken to hold from some limit on.
template <typename Good>
long lowest_limit(long lo, long hi, long step, Good good) {
  while (hi - lo > step) {
    const long mid = lo + (hi - lo) / 2;
    (good(mid) ? hi : lo) = mid;
  }
  return hi;
}

// A style A board in `dir` with top and bottom texts of `n` bytes and four
// logs whose first non-empty lines are about `n` bytes and longer.
void write_long_line_board(const TempDir& dir, std::size_t n);

}  // namespace mirzel::testing

#endif  // MIRZEL_TESTS_SUPPORT_LIMIT_SWEEP_H_
