// Sweeping an address-space limit across the band where a program's
// allocations start to fail: the lowest limit at which a run is good,
// found by halving, and a board whose texts and log lines are long enough
// to need memory.
#ifndef MIRZEL_TESTS_SUPPORT_LIMIT_SWEEP_H_
#define MIRZEL_TESTS_SUPPORT_LIMIT_SWEEP_H_

#include <cstddef>
#include <optional>
#include <string>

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

// NAME as it is installed, linked static-pie (build/static-pie/NAME),
// when this build makes it; none in a build that does not (a sanitizer
// build).
std::optional<std::string> installed_form(const std::string& name);

// The lowest limit (to a page) at which `binary --version` ends with
// status 0, probed with no core file allowed: below it the program cannot
// start, and no sweep goes there. A program linked dynamically is refused
// by its loader there (status 127, in the loader's words). One linked
// static-pie is killed by SIGSEGV: by the kernel when its exec cannot map
// it, and, over a band some 135 KiB wide just below this limit, by the C
// library's own start-up, when the first allocation it makes
// (_dl_init_paths) finds no room and glibc 2.36's fatal_error reads
// through the null name it was given; between the two, a few pages where
// the C library says "Cannot allocate TLS block" (status 127).
long lowest_start(const std::string& binary);

// A style A board in `dir` with top and bottom texts of `n` bytes and four
// logs whose first non-empty lines are about `n` bytes and longer.
void write_long_line_board(const TempDir& dir, std::size_t n);

}  // namespace mirzel::testing

#endif  // MIRZEL_TESTS_SUPPORT_LIMIT_SWEEP_H_
