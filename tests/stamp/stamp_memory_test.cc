// Under an address-space limit mirzel-stamp never dies of a signal and
// leaves no core file: across the band of limits where its allocations
// start to fail, each stamp, plain or from each mailer's record, ends with
// the stamp written, or with one message and status 2 (or 1, for a call
// of the system that found no memory), from the lowest limit at which it
// can start at all. Slow (a few hundred runs): CTest label "slow".
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "support/binary_run.h"
#include "support/limit_sweep.h"
#include "support/sanitizer.h"
#include "support/tool_run.h"

namespace mirzel::testing {
namespace {

constexpr long kStep = 16 << 10;

CommandResult limited(const std::string& binary, const TempDir& dir, long limit,
                      const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"prlimit", "--core=unlimited", "--as=" + std::to_string(limit),
                                   "--", binary};
  argv.insert(argv.end(), args.begin(), args.end());
  CommandOptions o = in_dir(dir.path());
  o.env = {"TZ=UTC"};
  return run_command(argv, o);
}

// The built program and, where this build makes it, the installed form
// (linked static-pie).
std::vector<std::string> binaries() {
  std::vector<std::string> all{stamp_binary()};
  if (const std::optional<std::string> installed = installed_form("mirzel-stamp")) {
    all.push_back(*installed);
  }
  return all;
}

TEST(StampMemoryLimit, NoLimitAcrossTheBandEndsAStampBySignal) {
  if (kAddressSanitizer) {
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space: no limit can be swept";
  }
  if (!have_command("prlimit")) GTEST_SKIP() << "prlimit is not installed (package util-linux)";
  TempDir dir;
  dir.write("binkd.log",
            "+ 20 Dec 02:15:07 [1] done (to 1:2/3@fidonet, OK, S/R: 0/1 (0/1234 bytes))\n");
  dir.write("binkstats.ini",
            "[callout success: 1:2/3@fidonet]\n\tlocaltime = Dec 20 2026 02:15:07\n");
  dir.write("enigma-bbs.log",
            "{\"level\":30,\"addr\":\"1:2/3@fidonet\",\"msg\":\"[BinkP/Caller] Session "
            "complete\",\"time\":\"2026-12-20T02:15:07.000Z\"}\n");
  dir.write("qico.log", "20 Dec 26 02:15:07 qico[1]: session with 1:2/3 successful [ok]\n");
  struct Mode {
    std::string name;
    std::vector<std::string> args;
  };
  const Mode modes[] = {
      {"plain", {"--at", "2026-12-20 02:15:07"}},
      {"--binkd", {"--binkd", "binkd.log", "--node", "1:2/3"}},
      {"--binkit", {"--binkit", "binkstats.ini", "--node", "1:2/3"}},
      {"--enigma", {"--enigma", "enigma-bbs.log", "--node", "1:2/3"}},
      {"--qico", {"--qico", "qico.log", "--node", "1:2/3"}},
  };
  // The year of the logs that have none is the machine's; the rest of the
  // line is the same for every mode.
  const std::string rest = " 02:15:07 2026\r\n";
  for (const std::string& binary : binaries()) {
    // Below this the program cannot start (lowest_start): the dynamic
    // loader refuses it, or, in the installed form, the kernel or the C
    // library's own start-up kills it by SIGSEGV before any of it runs.
    // The sweep starts here.
    const long starts = lowest_start(binary);
    int out_of_memory = 0, runs = 0;
    for (const Mode& mode : modes) {
      std::vector<std::string> args = mode.args;
      args.push_back("s.log");
      auto good = [&](long limit) {
        std::remove(dir.at("s.log").c_str());
        const CommandResult r = limited(binary, dir, limit, args);
        return r.status == 0 && dir.exists("s.log");
      };
      ASSERT_TRUE(good(1L << 40)) << binary << " " << mode.name;
      const long finishes = lowest_limit(starts, 256L << 20, kStep, good);
      for (long limit = starts; limit <= finishes + 8 * kStep; limit += kStep) {
        const std::string label = binary + " " + mode.name + ", limit " + std::to_string(limit);
        std::remove(dir.at("s.log").c_str());
        const CommandResult r = limited(binary, dir, limit, args);
        ++runs;
        ASSERT_FALSE(r.timed_out) << label;
        EXPECT_EQ(r.signal, 0) << label << ": ended by signal " << r.signal << "\n" << r.err;
        if (r.err.find("mirzel-stamp: out of memory: ") != std::string::npos) {
          ++out_of_memory;
          EXPECT_EQ(r.status, 2) << label;
        }
        if (r.status == 0) {
          const std::string line = dir.read("s.log");
          EXPECT_EQ(line.substr(line.size() - std::min(line.size(), rest.size())), rest)
              << label << ": " << line;
        } else {
          EXPECT_TRUE(r.status == 1 || r.status == 2) << label << ": status " << r.status;
          EXPECT_EQ(occurrences(r.err, "mirzel-stamp:"), 1u) << label << ": " << r.err;
        }
      }
    }
    std::printf("%s starts at %ld bytes; %d runs above, %d out of memory\n", binary.c_str(), starts,
                runs, out_of_memory);
    EXPECT_GT(out_of_memory, 0) << binary << ": the band was not crossed";
  }
  for (const std::string& name : dir.list()) {
    EXPECT_EQ(name.rfind("core", 0), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace mirzel::testing
