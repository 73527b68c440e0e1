// A bulletin's name swapped between a symbolic link to a log and a plain
// file, as fast as another process can, while runs write that bulletin:
// no run ever writes a byte into the log. The open is compared with the
// inputs before anything is cut, so whatever the name holds at the open
// decides; this takes thousands of runs and lives apart from the quick
// suite.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "stress/race_runs.h"
#include "support/binary_run.h"

namespace mirzel::testing {
namespace {

constexpr int kRuns = 2000;

TEST(SwapRace, NoRunEverWritesIntoTheLog) {
  TempDir dir;
  const std::string cfg =
      config_bytes("Top", "Bottom", "I", "NEWS.TXT", "", {{"Harbor", "LOGS\\H.LOG", "P"}});
  const std::string log = "Mail run complete Mon Dec 21 02:15:07 2026\r\n";
  dir.write("MIRZEL.CFG", cfg);
  ASSERT_EQ(mkdir(dir.at("LOGS").c_str(), 0755), 0);
  dir.write("LOGS/H.LOG", log);

  const std::string news = dir.at("NEWS.TXT"), link = dir.at("NEWS.LNK"),
                    plain = dir.at("NEWS.PLN");
  // System calls only, until killed.
  const Swapper swapper([&] {
    unlink(link.c_str());
    if (symlink("LOGS/H.LOG", link.c_str()) == 0) rename(link.c_str(), news.c_str());
    const int fd = open(plain.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) close(fd);
    rename(plain.c_str(), news.c_str());
  });
  ASSERT_TRUE(swapper.started());
  BinaryOptions o;
  o.dir = dir.path();
  o.timeout_ms = 5000;
  const RaceSides met = race_runs(kRuns, o, [&](int i, const BinaryResult& r, RaceSides& sides) {
    ASSERT_FALSE(r.timed_out) << "run " << i;
    ASSERT_EQ(dir.read("LOGS/H.LOG"), log) << "run " << i << " wrote into the log:\n" << r.out;
    ASSERT_EQ(dir.read("MIRZEL.CFG"), cfg) << "run " << i;
    if (r.status == 0) ++sides.completed;
    if (r.status == 1 && ends_with(r.out, report_bytes("Path/File access error", "0331:0002"))) {
      ++sides.refused;
    }
  });
  if (HasFatalFailure()) return;
  // Both sides of the race were met: the swap was fast enough to matter.
  EXPECT_GT(met.refused, 0);
  EXPECT_GT(met.completed, 0);
  std::printf("%d runs: %d refused the log, %d wrote the bulletin\n", kRuns, met.refused,
              met.completed);
}

}  // namespace
}  // namespace mirzel::testing
