// mirzel-stamp: the line of each kind, what a run cuts from a stamped log,
// the replace in one rename (mode, link, no half-written stamp while runs
// read it), and the program's arguments.
#include "stamp/stamp.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "bulletin/passes.h"
#include "support/binary_run.h"
#include "support/tool_run.h"

namespace mirzel::testing {
namespace {

// Fixed times go straight to the formatting functions, with no program started and no clock read,
// so every expected byte can be spelled out. The fields of LocalTime run from year to second, then
// the weekday with 0 for Sunday; month and day count from 1.
TEST(StampLine, DatesOfBothKinds) {
  struct Row {
    LocalTime t;
    std::string p, r;
  };
  // The weekday is printed from the last field, not worked out from the date: 6 gives Sat whatever
  // the day. Second 60, a leap second, is printed as it stands by P, while R stops at the minute.
  const Row rows[] = {
      {{2026, 12, 21, 2, 15, 7, 1}, "Mon Dec 21 02:15:07 2026", "(2026-12-21 02:15)"},
      // A day below 10 stands after a SPACE, so the date keeps its 24 bytes.
      {{2027, 1, 3, 23, 59, 59, 0}, "Sun Jan  3 23:59:59 2027", "(2027-01-03 23:59)"},
      {{2028, 2, 29, 0, 0, 0, 2}, "Tue Feb 29 00:00:00 2028", "(2028-02-29 00:00)"},
      {{2030, 6, 10, 12, 5, 60, 6}, "Sat Jun 10 12:05:60 2030", "(2030-06-10 12:05)"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(kind_p_date(row.t), row.p);
    EXPECT_EQ(kind_p_date(row.t).size(), 24u) << row.p;
    EXPECT_EQ(kind_r_date(row.t), row.r);
  }
  const LocalTime t{2026, 12, 21, 2, 15, 7, 1};
  EXPECT_EQ(stamp_line('P', "Mail run complete", t),
            "Mail run complete Mon Dec 21 02:15:07 2026\r\n");
  EXPECT_EQ(stamp_line('R', "Poll ended", t), "Poll ended (2026-12-21 02:15)\r\n");
  // Empty words also drop the space before the date, so the line starts with the weekday.
  EXPECT_EQ(stamp_line('P', "", t), "Mon Dec 21 02:15:07 2026\r\n");
  for (const char* bad : {"a\rb", "a\nb", "\x1a"}) EXPECT_FALSE(words_fit_a_line(bad)) << bad;
  // The length is given because a plain literal would end at the NUL: the string would be just
  // "a", which is fit for a line.
  EXPECT_FALSE(words_fit_a_line(std::string("a\0b", 3)));
  EXPECT_TRUE(words_fit_a_line("Poll ended \t 100%"));
}

// The P and R dates of one second, in UTC.
std::pair<std::string, std::string> utc_dates(time_t when) {
  struct tm tm {};
  gmtime_r(&when, &tm);
  // struct tm counts years from 1900 and months from 0, so December 2026 arrives as 126 and 11.
  const LocalTime t{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                    tm.tm_min,         tm.tm_sec,     tm.tm_wday};
  // The R date loses its parentheses here: of the 18 bytes of "(2026-12-21 02:15)" the 16 inside
  // are kept, which is what a run cuts from the log.
  return {kind_p_date(t), kind_r_date(t).substr(1, 16)};
}

// TZ has to be UTC because the expected dates come from gmtime_r; in another zone the stamped hour
// would not match them.
CommandOptions utc(const std::string& dir) {
  CommandOptions o = in_dir(dir);
  // A locale of other day names changes nothing: the names are English.
  o.env = {"TZ=UTC", "LC_ALL=de_DE.UTF-8", "LANG=de_DE.UTF-8"};
  return o;
}

TEST(StampProgram, ARunReadsTheDateAsTheTimeWhole) {
  TempDir dir;
  dir.write("MIRZEL.CFG", config_bytes("", "", "I", "NETSTAT.TXT", "",
                                       {{"Harbor Net", "P.LOG", "P"}, {"Lakeside", "R.LOG", "r"}}));
  // The old log has a second line so that the exact comparison below also shows that a stamp
  // replaces the whole file and does not add to it.
  dir.write("P.LOG", "Mail run complete Sun Dec 20 02:14:51 2026\r\nolder\r\n");
  // The second in which each stamp reads the clock is unknown, so the two are bracketed, and the
  // loop below tries every second from before to after.
  const time_t before = time(nullptr);
  ASSERT_EQ(run_command({stamp_binary(), "P.LOG"}, utc(dir.path())).status, 0);
  ASSERT_EQ(
      run_command({stamp_binary(), "-k", "R", "R.LOG", "Poll", "ended"}, utc(dir.path())).status,
      0);
  const time_t after = time(nullptr);

  const std::string p_log = dir.read("P.LOG");
  const std::string r_log = dir.read("R.LOG");
  ASSERT_EQ(run_command({binary_path()}, in_dir(dir.path())).status, 0);
  const std::string bulletin = dir.read("NETSTAT.TXT");
  bool p_found = false, r_found = false;
  for (time_t when = before; when <= after; ++when) {
    const auto [p, r] = utc_dates(when);
    if (p_log == "Mail run complete " + p + "\r\n") {
      p_found = true;
      // The line breaks on both sides pin the date to a line of its own, with exactly the padding
      // center_line gives and nothing after it.
      EXPECT_NE(bulletin.find("\r\n" + std::string(*center_line(p), ' ') + p + "\r\n"),
                std::string::npos)
          << bulletin;
    }
    if (r_log == "Poll ended (" + r + ")\r\n") {
      r_found = true;
      EXPECT_NE(bulletin.find("\r\n" + std::string(*center_line(r), ' ') + r + "\r\n"),
                std::string::npos)
          << bulletin;
    }
  }
  // Without these flags a log that matched no second would skip the bulletin checks and the test
  // would pass.
  EXPECT_TRUE(p_found) << p_log;
  EXPECT_TRUE(r_found) << r_log;
}

TEST(StampProgram, KeepsTheModeFollowsALinkAndLeavesNothingBehind) {
  TempDir dir;
  dir.write("real.log", "old\r\n");
  chmod(dir.at("real.log").c_str(), 0640);
  ASSERT_EQ(symlink("real.log", dir.at("link.log").c_str()), 0);
  ASSERT_EQ(run_command({stamp_binary(), "link.log", "done"}, utc(dir.path())).status, 0);
  struct stat st {};
  // lstat looks at the link itself, to show the rename did not put a plain file in its place; stat
  // below follows it to the file whose mode must survive.
  ASSERT_EQ(lstat(dir.at("link.log").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat(dir.at("real.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(dir.read("real.log").rfind("done ", 0), 0u) << dir.read("real.log");
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"link.log", "real.log"}));
}

TEST(StampProgram, ArgumentsAndFailures) {
  TempDir dir;
  mkdir(dir.at("DIR").c_str(), 0755);
  struct Row {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  // Status 2 is for arguments that cannot be used, 1 for a file that cannot be stamped.
  const Row rows[] = {
      {{}, 2, "mirzel-stamp: LOG is missing (see mirzel-stamp --help)\n"},
      {{"-k"}, 2, "mirzel-stamp: -k needs a value (see mirzel-stamp --help)\n"},
      {{"-k", "X", "A.LOG"},
       2,
       "mirzel-stamp: -k takes P or R, not 'X' (see mirzel-stamp --help)\n"},
      {{"--now", "A.LOG"}, 2, "mirzel-stamp: unknown option --now (see mirzel-stamp --help)\n"},
      {{"A.LOG", "two\nlines"},
       2,
       "mirzel-stamp: WORDS may not hold CR, LF, NUL or 0x1A (see mirzel-stamp --help)\n"},
      {{"DIR"}, 1, "mirzel-stamp: DIR: Is a directory\n"},
      {{"NOPE/A.LOG"}, 1, "mirzel-stamp: NOPE/A.LOG: No such file or directory\n"},
  };
  for (const Row& row : rows) {
    std::vector<std::string> argv{stamp_binary()};
    argv.insert(argv.end(), row.args.begin(), row.args.end());
    const CommandResult r = run_command(argv, in_dir(dir.path()));
    const std::string name = ::testing::PrintToString(row.args);
    EXPECT_EQ(r.status, row.status) << name;
    EXPECT_EQ(r.err, row.err) << name;
  }
  // A.LOG is named in several rows, so its absence shows that refused arguments create no file.
  EXPECT_EQ(dir.list(), std::vector<std::string>{"DIR"});
  // Options count wherever they stand; -kr is -k r, and the last -k holds.
  ASSERT_EQ(run_command({stamp_binary(), "-kp", "A.LOG", "-k", "R"}, utc(dir.path())).status, 0);
  // The parenthesis tells the kinds apart: a P stamp would have a weekday there.
  EXPECT_EQ(dir.read("A.LOG").rfind("Mail run complete (", 0), 0u) << dir.read("A.LOG");
  const CommandResult version = run_command({stamp_binary(), "--version"});
  EXPECT_EQ(version.out, "mirzel-stamp 1.0\n");
}

// Runs read the log while stamps replace it in a loop: every run ends
// normally and cuts a whole date. A stamp written in place would show an
// empty or cut log to some of them.
TEST(StampProgram, ARunNeverSeesAHalfWrittenStamp) {
  TempDir dir;
  dir.write("MIRZEL.CFG", config_bytes("", "", "I", "NETSTAT.TXT", "", {{"Net", "LOG.TXT", "P"}}));
  // The log must exist before the first run, which may start ahead of the loop's first stamp.
  ASSERT_EQ(run_command({stamp_binary(), "LOG.TXT"}, utc(dir.path())).status, 0);
  // The shell stops at the first stamp that fails, so its exit status answers for all 400.
  const std::string loop = "i=0; while [ $i -lt 400 ]; do '" + stamp_binary() +
                           "' LOG.TXT Mail run complete || exit 1; i=$((i+1)); done";
  std::atomic<bool> stamping{true};
  CommandResult stamper;
  std::thread thread([&] {
    CommandOptions o = utc(dir.path());
    o.timeout_ms = 60000;
    stamper = run_command({"sh", "-c", loop}, o);
    // Cleared only after the result is stored, and the result is read only after the join, so the
    // two threads never touch it at once.
    stamping = false;
  });
  const std::regex date(
      "Mail run complete (Sun|Mon|Tue|Wed|Thu|Fri|Sat) [A-Z][a-z]{2} [ 1-3][0-9] "
      "[0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}");
  int runs = 0;
  while (stamping && runs < 2000) {
    const CommandResult r = run_command({binary_path()}, in_dir(dir.path()));
    ++runs;
    ASSERT_EQ(r.status, 0) << "run " << runs << ": " << r.out;
    // What follows the banner is the echoed log line; its last two bytes, the line end, are
    // dropped because the pattern must match the whole rest.
    const std::string echo = r.out.substr(banner_bytes().size());
    ASSERT_TRUE(std::regex_match(echo.substr(0, echo.size() - 2), date)) << echo;
  }
  thread.join();
  EXPECT_EQ(stamper.status, 0) << stamper.err;
  EXPECT_GE(runs, 5) << "too few runs overlapped the stamps to show anything";
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"LOG.TXT", "MIRZEL.CFG", "NETSTAT.TXT"}));
}

}  // namespace
}  // namespace mirzel::testing
