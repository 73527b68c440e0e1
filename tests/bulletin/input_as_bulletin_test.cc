// A bulletin path that names an input (the configuration file or a
// network's log, by any name) is refused at that bulletin's open, and the
// input keeps every byte; through the real binary and file system.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "support/binary_run.h"

namespace mirzel::testing {
namespace {

constexpr char kLineOne[] = "Mail run complete Mon Mar 14 02:15:07 1994";
constexpr char kLineTwo[] = "Poll ended (1994-03-14 02:15)";
constexpr char kOpenOfAPass[] = "0331:0002";  // the pass's open of its bulletin

TEST(InputAsBulletin, IsRefusedAtItsOpenAndTheInputKeepsItsBytes) {
  struct Case {
    const char* name;
    const char* style;
    const char* path1;
    const char* path2;
    std::function<void(const TempDir&)> arrange;
    int passes_before;  // passes that completed before the refused open
  };
  const Case cases[] = {
      {"the configuration file", "I", "MIRZEL.CFG", "", nullptr, 0},
      {"a log", "X", "ONE.LOG", "", nullptr, 0},
      {"a log through a backslash path", "I", "LOGS\\TWO.LOG", "", nullptr, 0},
      {"a hard link to a log", "I", "HARD.LNK", "",
       [](const TempDir& d) {
         ASSERT_EQ(link(d.at("ONE.LOG").c_str(), d.at("HARD.LNK").c_str()), 0);
       },
       0},
      {"a symbolic link to a log", "I", "SOFT.LNK", "",
       [](const TempDir& d) { ASSERT_EQ(symlink("LOGS/TWO.LOG", d.at("SOFT.LNK").c_str()), 0); },
       0},
      {"style A's second path names a log", "A", "B1.ASC", "ONE.LOG", nullptr, 1},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string cfg = config_bytes("Top", "Bottom", c.style, c.path1, c.path2,
                                         {{"One", "ONE.LOG", "P"}, {"Two", "LOGS\\TWO.LOG", "R"}});
    const std::string log1 = std::string(kLineOne) + kCRLF;
    const std::string log2 = std::string(kCRLF) + kLineTwo + kCRLF;
    dir.write("MIRZEL.CFG", cfg);
    dir.write("ONE.LOG", log1);
    ASSERT_EQ(mkdir(dir.at("LOGS").c_str(), 0755), 0);
    dir.write("LOGS/TWO.LOG", log2);
    if (c.arrange) c.arrange(dir);

    BinaryOptions o;
    o.dir = dir.path();
    const BinaryResult r = run_binary(o);
    ASSERT_FALSE(r.timed_out) << c.name;
    EXPECT_EQ(r.status, 1) << c.name;
    std::string expected = banner_bytes();
    for (int i = 0; i < c.passes_before; ++i) {
      expected += std::string(kLineOne) + kCRLF + kLineTwo + kCRLF;
    }
    expected += report_bytes("Path/File access error", kOpenOfAPass);
    EXPECT_EQ(r.out, expected) << c.name;
    EXPECT_EQ(dir.read("MIRZEL.CFG"), cfg) << c.name;
    EXPECT_EQ(dir.read("ONE.LOG"), log1) << c.name;
    EXPECT_EQ(dir.read("LOGS/TWO.LOG"), log2) << c.name;
    if (c.passes_before == 1) {
      // The plain bulletin of the first pass is complete.
      EXPECT_TRUE(ends_with(dir.read("B1.ASC"), std::string(kCRLF) + "Bottom" + kCRLF)) << c.name;
    }
  }
}

// The inputs are looked up at each open, not once a run: style A's second
// path names network 2's log, and that log is replaced by a new file (as a
// stamp replaces it, by rename) while the first pass waits on network 1's
// log. The second pass's open must see the new file as the input it is.
TEST(InputAsBulletin, AnInputReplacedBeforeTheSecondPassIsStillRefused) {
  TempDir dir;
  dir.write("MIRZEL.CFG", config_bytes("Top", "Bottom", "A", "B1.ASC", "TWO.LOG",
                                       {{"One", "ONE.LOG", "P"}, {"Two", "TWO.LOG", "P"}}));
  dir.make_fifo("ONE.LOG");
  dir.write("TWO.LOG", std::string(kLineOne) + kCRLF);
  // Yesterday's bulletin: the first pass opens a file that exists, which
  // is when inputs were once looked up for the whole run.
  dir.write("B1.ASC", "yesterday\r\n");
  const std::string stamp = "Mail run complete Tue Dec 22 04:00:00 2026\r\n";
  BinaryOptions o;
  o.dir = dir.path();
  o.timeout_ms = 5000;
  BinaryProcess run(o);
  ASSERT_TRUE(wait_sleeping(run.pid()));
  dir.write("TWO.NEW", stamp);
  ASSERT_EQ(rename(dir.at("TWO.NEW").c_str(), dir.at("TWO.LOG").c_str()), 0);
  // Network 1's log for the first pass; the second pass stops at its open,
  // before it reads a log.
  ASSERT_TRUE(feed_fifo(dir.at("ONE.LOG"), std::string(kLineOne) + kCRLF));
  const BinaryResult r = run.finish();
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(ends_with(r.out, report_bytes("Path/File access error", kOpenOfAPass))) << r.out;
  EXPECT_EQ(dir.read("TWO.LOG"), stamp);
}

// A device is no input: a block device's node named as a log is refused
// by its look, before any open, as a character device is.
TEST(InputAsBulletin, ABlockDeviceIsRefusedAsALog) {
  TempDir dir;
  if (mknod(dir.at("DISK.LOG").c_str(), S_IFBLK | 0600, makedev(7, 0)) != 0) {
    GTEST_SKIP() << "cannot make a device node here";
  }
  dir.write("MIRZEL.CFG",
            config_bytes("Top", "Bottom", "I", "OUT.TXT", "", {{"Disk", "DISK.LOG", "P"}}));
  BinaryOptions o;
  o.dir = dir.path();
  const BinaryResult r = run_binary(o);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_TRUE(ends_with(r.out, report_bytes("Path/File access error", "0320:0002"))) << r.out;
}

// Not an input: a bulletin path that names an earlier bulletin of the
// same run (style A with one path twice) is replaced as before.
TEST(InputAsBulletin, StyleAMayWriteBothBulletinsToOnePath) {
  TempDir dir;
  dir.write("MIRZEL.CFG",
            config_bytes("Top", "Bottom", "A", "SAME.TXT", "SAME.TXT", {{"One", "ONE.LOG", "P"}}));
  dir.write("ONE.LOG", std::string(kLineOne) + kCRLF);
  BinaryOptions o;
  o.dir = dir.path();
  const BinaryResult r = run_binary(o);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(dir.read("SAME.TXT").find("\x1b[16C"), std::string::npos);  // the ANSI one
}

}  // namespace
}  // namespace mirzel::testing
