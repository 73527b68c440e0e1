// Under an address-space limit the run never aborts: across the band of
// limits where its allocations start to fail, every run ends with a normal
// end, an "Out of memory" report (the short form before the first step),
// or, below the band, no start at all. The installed form (linked
// static-pie) is swept too, from the lowest limit it starts at
// (lowest_start: below it the kernel or the C library's start-up kills it,
// before any of it runs).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/binary_run.h"
#include "support/limit_sweep.h"
#include "support/sanitizer.h"

namespace mirzel::testing {
namespace {

constexpr char kShortForm[] = "\r\nOut of memory\r\n";

BinaryResult run_limited(const std::string& binary, const TempDir& dir, long limit) {
  BinaryOptions o;
  o.dir = dir.path();
  o.binary = binary;
  o.prefix = {"prlimit", "--as=" + std::to_string(limit)};
  return run_binary(o);
}

struct Fixture {
  const char* name;
  std::size_t long_line;  // the length of the texts and log lines
};

TEST(MemoryLimit, NoLimitAcrossTheBandEndsTheRunBySignal) {
  if (kAddressSanitizer) {
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space: no limit can be swept";
  }
  const Fixture fixtures[] = {{"short lines", 40}, {"long lines", 20000}};
  const std::optional<std::string> installed = installed_form("mirzel");
  std::vector<std::string> binaries = {binary_path()};
  if (installed) binaries.push_back(*installed);
  for (const std::string& binary : binaries) {
    bool saw_short_form = false, saw_report = false;
    for (const Fixture& f : fixtures) {
      TempDir dir;
      write_long_line_board(dir, f.long_line);
      const BinaryResult unlimited = run_limited(binary, dir, 1L << 40);
      if (unlimited.status == 127 || unlimited.status == 126) GTEST_SKIP() << "no prlimit here";
      ASSERT_EQ(unlimited.status, 0) << f.name << ": " << unlimited.out;

      const long step = 2048;
      // Below its start the installed form is killed by SIGSEGV in the C
      // library's start-up, so no probe goes there; a dynamic program is
      // refused by its loader there, which the sweep shows.
      const bool is_installed = binary == installed;
      const long installed_start = is_installed ? lowest_start(binary) : 0;
      const long runs = lowest_limit(is_installed ? installed_start : 256 << 10, 256L << 20, step,
                                     [&](long limit) {
                                       const BinaryResult r = run_limited(binary, dir, limit);
                                       return r.status == 0 && r.signal == 0;
                                     });
      const long starts =
          is_installed ? installed_start : lowest_limit(256 << 10, runs, step, [&](long limit) {
            const BinaryResult r = run_limited(binary, dir, limit);
            return !r.out.empty() || r.signal != 0;
          });
      ASSERT_LE(starts, runs) << f.name;
      for (long limit = is_installed ? starts : starts - 8 * step; limit <= runs + 8 * step;
           limit += step) {
        const std::string label = binary + ", " + f.name + ", limit " + std::to_string(limit);
        const BinaryResult r = run_limited(binary, dir, limit);
        ASSERT_FALSE(r.timed_out) << label;
        EXPECT_EQ(r.signal, 0) << label << ": ended by signal " << r.signal;
        if (r.out.empty()) {
          EXPECT_NE(r.status, 0) << label << ": no output, yet status 0";
        } else if (r.out == kShortForm) {
          EXPECT_EQ(r.status, 1) << label;
          saw_short_form = true;
        } else if (r.status == 1) {
          // A failed allocation during the run: the banner, then one report.
          EXPECT_TRUE(starts_with(r.out, banner_bytes())) << label;
          EXPECT_EQ(occurrences(r.out, kReportWords), 1u) << label << ": " << r.out;
          EXPECT_EQ(occurrences(r.out, std::string(kCRLF) + "Out of memory" + kReportWords), 1u)
              << label;
          saw_report = true;
        } else {
          EXPECT_EQ(r.status, 0) << label;
          EXPECT_EQ(r.out, unlimited.out) << label;
        }
      }
    }
    // The band was crossed: allocations failed during a run and, but in
    // the installed form, before the first step (the heap that its C
    // library's start-up takes holds all that the run needs before it).
    EXPECT_TRUE(saw_short_form || binary == installed) << binary;
    EXPECT_TRUE(saw_report) << binary;
  }
}

}  // namespace
}  // namespace mirzel::testing
