// A log's name swapped, as fast as another process can, between a hard
// link to a real log and a symbolic link to /dev/zero, while runs and
// mirzel-check read it. A run that read the device would never end (its
// bytes are NULs, which a line drops, and no line end ever comes), and a
// check would spin through it: every run ends by itself, with the log's
// time or with "Path/File access error" for the log, and every check ends
// within its bound. The name is looked at before the open, and the opened
// descriptor again, so whatever the open met decides.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "stress/race_runs.h"
#include "support/binary_run.h"
#include "support/tool_run.h"

namespace mirzel::testing {
namespace {

constexpr char kTime[] = "Mon Dec 21 02:15:07 2026";
// A check reads with a bound of two seconds where it would wait; a check
// of this board waits nowhere.
constexpr long kCheckBoundMs = 2000;

void swap_and_read(int runs, int checks) {
  TempDir dir;
  dir.write("MIRZEL.CFG",
            config_bytes("Top", "Bottom", "I", "NEWS.TXT", "", {{"Harbor", "H.LOG", "P"}}));
  dir.write("REAL.LOG", std::string("Mail run complete ") + kTime + kCRLF);
  ASSERT_EQ(link(dir.at("REAL.LOG").c_str(), dir.at("H.LOG").c_str()), 0);

  const std::string log = dir.at("H.LOG"), real = dir.at("REAL.LOG"), hard = dir.at("H.HARD"),
                    soft = dir.at("H.SOFT");
  // Each rename goes whatever its link did: a rename between two names of
  // one file leaves both.
  const Swapper swapper([&] {
    [[maybe_unused]] const int linked = link(real.c_str(), hard.c_str());
    rename(hard.c_str(), log.c_str());
    [[maybe_unused]] const int made = symlink("/dev/zero", soft.c_str());
    rename(soft.c_str(), log.c_str());
  });
  ASSERT_TRUE(swapper.started());

  BinaryOptions o;
  o.dir = dir.path();
  o.timeout_ms = 3000;
  const RaceSides met = race_runs(runs, o, [&](int i, const BinaryResult& r, RaceSides& sides) {
    ASSERT_FALSE(r.timed_out) << "run " << i << " did not end: it read the device";
    if (r.status == 0) {
      ++sides.completed;
      EXPECT_NE(dir.read("NEWS.TXT").find(kTime), std::string::npos) << "run " << i;
    } else {
      ++sides.refused;
      EXPECT_EQ(r.status, 1) << "run " << i;
      EXPECT_NE(r.out.find("Path/File access error"), std::string::npos) << "run " << i << r.out;
    }
  });
  if (::testing::Test::HasFatalFailure()) return;
  for (int i = 0; i < checks; ++i) {
    CommandOptions o = in_dir(dir.path());
    o.timeout_ms = 3 * kCheckBoundMs;
    const long start = now_ms();
    const CommandResult r = run_command({check_binary()}, o);
    const long took = now_ms() - start;
    ASSERT_FALSE(r.timed_out) << "check " << i << " did not end: it read the device";
    EXPECT_LE(took, kCheckBoundMs + 1000) << "check " << i;
    EXPECT_TRUE(r.status == 0 || r.status == 1) << "check " << i << ": " << r.err;
  }
  // Both sides of the race were met: the swap was fast enough to matter.
  EXPECT_GT(met.refused, 0);
  EXPECT_GT(met.completed, 0);
  std::printf("%d runs: %d refused the log, %d read it; %d checks\n", met.refused + met.completed,
              met.refused, met.completed, checks);
}

TEST(DeviceSwap, NoRunOrCheckReadsTheDevice) { swap_and_read(200, 200); }

TEST(DeviceSwap, TwoThousandRunsAndChecksReadNoDevice) { swap_and_read(2000, 2000); }

}  // namespace
}  // namespace mirzel::testing
