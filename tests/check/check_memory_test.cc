// Under an address-space limit mirzel-check never aborts and leaves no
// core file: across the band of limits where its allocations start to
// fail, every check ends with its findings, with one "out of memory"
// message and status 2, or, below the band, with the loader's refusal.
// The installed form (linked static-pie) is swept too, from the lowest
// limit it starts at (lowest_start: below it the kernel or the C
// library's start-up kills it, before any of it runs).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/binary_run.h"
#include "support/limit_sweep.h"
#include "support/sanitizer.h"
#include "support/tool_run.h"

namespace mirzel::testing {
namespace {

constexpr char kOutOfMemory[] = "mirzel-check: out of memory: the check could not ";

CommandResult check_limited(const std::string& binary, const TempDir& dir, long limit) {
  return run_command({"prlimit", "--core=unlimited", "--as=" + std::to_string(limit), "--", binary},
                     in_dir(dir.path()));
}

TEST(CheckMemoryLimit, NoLimitAcrossTheBandEndsTheCheckBySignal) {
  if (kAddressSanitizer) {
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space: no limit can be swept";
  }
  if (!have_command("prlimit")) GTEST_SKIP() << "prlimit is not installed (package util-linux)";
  const std::optional<std::string> installed = installed_form("mirzel-check");
  std::vector<std::string> binaries = {check_binary()};
  if (installed) binaries.push_back(*installed);
  for (const std::string& binary : binaries) {
    bool saw_out_of_memory = false;
    // Below its start the installed form is killed by SIGSEGV in the C
    // library's start-up, core and all: nothing of it runs there, so no
    // probe goes below it. A dynamic program is refused by its loader
    // there, which the sweep shows.
    const bool is_installed = binary == installed;
    const long installed_start = is_installed ? lowest_start(binary) : 0;
    for (const std::size_t line : {std::size_t{40}, std::size_t{20000}}) {
      TempDir dir;
      write_long_line_board(dir, line);
      const CommandResult unlimited = check_limited(binary, dir, 1L << 40);
      ASSERT_LE(unlimited.status, 1) << unlimited.out << unlimited.err;

      const long step = 4096;
      const long finishes = lowest_limit(
          is_installed ? installed_start : 256 << 10, 256L << 20, step, [&](long limit) {
            const CommandResult r = check_limited(binary, dir, limit);
            return r.signal == 0 && r.out == unlimited.out;
          });
      const long starts =
          is_installed ? installed_start : lowest_limit(256 << 10, finishes, step, [&](long limit) {
            return check_limited(binary, dir, limit)
                       .err.find("error while loading shared libraries") == std::string::npos;
          });
      ASSERT_LE(starts, finishes);
      for (long limit = is_installed ? starts : starts - 8 * step; limit <= finishes + 8 * step;
           limit += step) {
        const std::string label =
            binary + ", lines of " + std::to_string(line) + ", limit " + std::to_string(limit);
        const CommandResult r = check_limited(binary, dir, limit);
        ASSERT_FALSE(r.timed_out) << label;
        EXPECT_EQ(r.signal, 0) << label << ": ended by signal " << r.signal << "\n" << r.err;
        if (r.err.find(kOutOfMemory) != std::string::npos) {
          // One message, nothing else said.
          EXPECT_EQ(r.status, 2) << label;
          EXPECT_EQ(occurrences(r.err, "mirzel-check:"), 1u) << label << ": " << r.err;
          saw_out_of_memory = true;
        } else if (r.out.empty()) {
          EXPECT_NE(r.status, 0) << label << ": no output, yet status 0";
        } else {
          EXPECT_EQ(r.out, unlimited.out) << label;
          EXPECT_EQ(r.status, unlimited.status) << label;
        }
      }
      // Core dumps were allowed, yet none is in the board directory.
      for (const std::string& name : dir.list()) {
        EXPECT_EQ(name.rfind("core", 0), std::string::npos) << name;
      }
    }
    EXPECT_TRUE(saw_out_of_memory) << binary << ": the band was not crossed";
  }
}

}  // namespace
}  // namespace mirzel::testing
