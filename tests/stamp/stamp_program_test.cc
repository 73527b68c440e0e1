// mirzel-stamp as a sysop runs it: what a run reads from its stamps, the
// words and times of each kind, options wherever they stand, every usage
// error, lines a run could not read, the file-size limit, the mode and
// owner a stamp gets, links refused (one planted by another user too), a
// directory this user may not write, and stamps from binkd's log.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bulletin/passes.h"
#include "stamp/stamp.h"
#include "support/binary_run.h"
#include "support/tool_run.h"

namespace mirzel::testing {
namespace {

// A fixed zone lets the tests compare whole lines on any machine: @0 is 00:00 on 1 January 1970
// here, and in a zone west of UTC it would still be 1969.
CommandOptions utc(const std::string& dir) {
  CommandOptions o = in_dir(dir);
  // A locale of other day names changes nothing: the names are English.
  o.env = {"TZ=UTC", "LC_ALL=de_DE.UTF-8", "LANG=de_DE.UTF-8"};
  return o;
}

// The prefix goes before the program and the arguments after it, so the prefix has to be a command
// that runs the rest of its line. With kAsNobody the line is setpriv, its options, the -- that
// ends them, then mirzel-stamp and its own arguments.
CommandResult stamp(const std::vector<std::string>& args, const std::string& dir,
                    const std::vector<std::string>& prefix = {}) {
  std::vector<std::string> argv = prefix;
  argv.push_back(stamp_binary());
  argv.insert(argv.end(), args.begin(), args.end());
  return run_command(argv, utc(dir));
}

// Uses lstat, not stat, so a symbolic link is described itself and not the file behind it; the
// link test relies on this to see that the link is still there.
struct stat stat_of(const std::string& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st;
}

// Whom a test's stamps and runs are as, where a mode is to refuse or let
// them: nobody when this test is root (whom no mode refuses), else this
// user, whom the modes of its own files refuse too.
struct RunUser {
  std::vector<std::string> prefix;
  std::string name;
};
RunUser run_user() { return {unprivileged_prefix(), unprivileged_name()}; }

// The P and R dates of one second, in UTC.
std::pair<std::string, std::string> utc_dates(time_t when) {
  struct tm tm {};
  gmtime_r(&when, &tm);
  // struct tm counts years from 1900 and months from 0, while LocalTime holds both as they are
  // written.
  const LocalTime t{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                    tm.tm_min,         tm.tm_sec,     tm.tm_wday};
  // The kind R date is 18 bytes with its parentheses; the 16 from offset 1 are the bare 2026-12-21
  // 02:15, the form the bulletin shows.
  return {kind_p_date(t), kind_r_date(t).substr(1, 16)};
}

TEST(StampProgram, ARunReadsTheDateAsTheTimeWhole) {
  TempDir dir;
  dir.write("MIRZEL.CFG", config_bytes("", "", "I", "NETSTAT.TXT", "",
                                       {{"Harbor Net", "P.LOG", "P"}, {"Lakeside", "R.LOG", "r"}}));
  dir.write("P.LOG", "Mail run complete Sun Dec 20 02:14:51 2026\r\nolder\r\n");
  // The stamps take the current time, which the test cannot know exactly. The clock is read before
  // and after them, and the loop below tries each second in between, so a tick of the clock during
  // the test does no harm.
  const time_t before = time(nullptr);
  ASSERT_EQ(stamp({"P.LOG"}, dir.path()).status, 0);
  ASSERT_EQ(stamp({"-k", "R", "R.LOG"}, dir.path()).status, 0);
  const time_t after = time(nullptr);

  const std::string p_log = dir.read("P.LOG");
  const std::string r_log = dir.read("R.LOG");
  // The run comes after both logs were read and finds kind r in lower case in its configuration,
  // while the stamp was made with an upper-case R.
  ASSERT_EQ(run_command({binary_path()}, in_dir(dir.path())).status, 0);
  const std::string bulletin = dir.read("NETSTAT.TXT");
  bool p_found = false, r_found = false;
  for (time_t when = before; when <= after; ++when) {
    const auto [p, r] = utc_dates(when);
    if (p_log == "Mail run complete " + p + "\r\n") {
      p_found = true;
      // The line break on both sides and the exact number of spaces show that the date stands
      // alone and centred: none of the stamp's words got into the time.
      EXPECT_NE(bulletin.find("\r\n" + std::string(*center_line(p), ' ') + p + "\r\n"),
                std::string::npos)
          << bulletin;
    }
    // Kind R has no seconds, so several seconds of the loop can match the same log; each of them
    // then asks for the same line in the bulletin.
    if (r_log == "Poll ended (" + r + ")\r\n") {
      r_found = true;
      EXPECT_NE(bulletin.find("\r\n" + std::string(*center_line(r), ' ') + r + "\r\n"),
                std::string::npos)
          << bulletin;
    }
  }
  EXPECT_TRUE(p_found) << p_log;
  EXPECT_TRUE(r_found) << r_log;
}

TEST(StampProgram, WordsTimesAndOptionsWhereverTheyStand) {
  TempDir dir;
  struct Row {
    std::vector<std::string> args;
    std::string line;
  };
  // The rows write the same A.LOG one after another, so each also shows that the old line is
  // replaced. After -- the text -k R is WORDS, several WORDS are joined by one SPACE, and an empty
  // WORDS gives the date alone where leaving it out gives the default words. @1798000000 is
  // 04:26:40, and kind R drops the 40 seconds.
  const Row rows[] = {
      {{"--at", "2026-12-21 02:15:07", "A.LOG"}, "Mail run complete Mon Dec 21 02:15:07 2026"},
      {{"--at", "2026-12-21 02:15", "-k", "R", "A.LOG"}, "Poll ended (2026-12-21 02:15)"},
      // An option after LOG is an option, not WORDS.
      {{"A.LOG", "-k", "R", "--at", "@0"}, "Poll ended (1970-01-01 00:00)"},
      {{"A.LOG", "-kr", "--at=@1798000000"}, "Poll ended (2026-12-23 04:26)"},
      {{"-kp", "A.LOG", "--at", "@0", "Poll", "done"}, "Poll done Thu Jan  1 00:00:00 1970"},
      {{"--at", "@0", "A.LOG", "--", "-k", "R"}, "-k R Thu Jan  1 00:00:00 1970"},
      {{"--at", "@0", "A.LOG", ""}, "Thu Jan  1 00:00:00 1970"},
      {{"--at", "@0", "A.LOG", "Mail \x8e\xc3\xa4"}, "Mail \x8e\xc3\xa4 Thu Jan  1 00:00:00 1970"},
  };
  for (const Row& row : rows) {
    const std::string name = ::testing::PrintToString(row.args);
    const CommandResult r = stamp(row.args, dir.path());
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    EXPECT_EQ(r.err, "") << name;
    EXPECT_EQ(dir.read("A.LOG"), row.line + "\r\n") << name;
  }
  // Eight stamps in a row must leave the one file and no temporary ones beside it.
  EXPECT_EQ(dir.list(), std::vector<std::string>{"A.LOG"});
  EXPECT_EQ(run_command({stamp_binary(), "--version"}).out, "mirzel-stamp 1.0\n");
}

TEST(StampProgram, UsageErrorsAndFailuresSayWhatToFix) {
  TempDir dir;
  mkdir(dir.at("DIR").c_str(), 0755);
  dir.write("FILE", "x");
  mkfifo(dir.at("FIFO").c_str(), 0644);
  struct Row {
    std::vector<std::string> args;
    int status;
    std::string err;  // after "mirzel-stamp: "
  };
  const std::string see = " (see mirzel-stamp --help)\n";
  const Row rows[] = {
      {{}, 2, "LOG is missing" + see},
      {{""}, 2, "LOG is empty" + see},
      {{"DIR/"}, 2, "LOG 'DIR/' ends with a slash; give the path of the stamp file" + see},
      {{"-k"}, 2, "-k needs a value" + see},
      {{"-k", "X", "A.LOG"}, 2, "-k takes P or R, not 'X'" + see},
      {{"-k", "P ", "A.LOG"}, 2, "-k takes P or R, not 'P '" + see},
      {{"--now", "A.LOG"}, 2, "unknown option --now" + see},
      {{"--at", "yesterday", "A.LOG"},
       2,
       "--at takes \"YYYY-MM-DD HH:MM[:SS]\" in local time or @SECONDS, not 'yesterday'" + see},
      {{"--at", "@0", "--at", "@1", "A.LOG"}, 2, "--at is given twice" + see},
      {{"--at", "@999999999999", "A.LOG"},
       2,
       "--at '@999999999999' is no time the local clock shows (a change of the clock skips it, "
       "or its year is not 1000 to 9999)" +
           see},
      {{"--binkd", "b.log", "A.LOG"}, 2, "--binkd needs --node, the address of the node" + see},
      {{"--node", "1:2/3", "A.LOG"},
       2,
       "--node needs the mailer's record to find it in (--binkd, --binkit, --enigma or --qico)" +
           see},
      {{"--qico", "q.log", "A.LOG"}, 2, "--qico needs --node, the address of the node" + see},
      {{"--enigma", "", "--node", "1:2/3", "A.LOG"},
       2,
       "--enigma needs the path of ENiGMA's log" + see},
      {{"--binkd", "b.log", "--qico", "q.log", "--node", "1:2/3", "A.LOG"},
       2,
       "--binkd and --qico name two mailers' records; a stamp reads one" + see},
      {{"--binkit", "s.ini", "--node", "1:2/3", "--unsecured", "A.LOG"},
       2,
       "--unsecured is for --binkd: only binkd's log tells a secured call" + see},
      {{"--binkd", "b.log", "--node", "1:2", "A.LOG"},
       2,
       "--node takes zone:net/node[.point][@domain], such as 1:2/3@fidonet, not '1:2'" + see},
      {{"--binkd", "", "--node", "1:2/3", "A.LOG"},
       2,
       "--binkd needs the path of binkd's log" + see},
      {{"--binkd", "b.log", "--node", "1:2/3", "--at", "@0", "A.LOG"},
       2,
       "--at and --binkd both give the time; give one of them" + see},
      {{"DIR"}, 1, "DIR is a directory; LOG names the stamp file in it, as DIR/harbor.log\n"},
      {{"FIFO"},
       1,
       "FIFO is not a regular file (a FIFO or a device) and is left alone; LOG names the stamp "
       "file\n"},
      {{"NOPE/A.LOG"},
       1,
       "NOPE/A.LOG: the directory NOPE does not exist; make it first (mkdir -p NOPE)\n"},
      {{"FILE/A.LOG"}, 1, "FILE/A.LOG: a part of FILE is not a directory\n"},
      {{"--binkd", "none.log", "--node", "1:2/3", "A.LOG"},
       1,
       "none.log: No such file or directory; give the path of binkd's log (the log line of "
       "binkd.conf)\n"},
      {{"--binkd", "DIR", "--node", "1:2/3", "A.LOG"},
       1,
       "DIR is a directory; give the path of binkd's log file\n"},
  };
  for (const Row& row : rows) {
    const std::string name = ::testing::PrintToString(row.args);
    const CommandResult r = stamp(row.args, dir.path());
    EXPECT_EQ(r.status, row.status) << name;
    EXPECT_EQ(r.err, "mirzel-stamp: " + row.err) << name;
  }
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"DIR", "FIFO", "FILE"}));
}

// WORDS of 32,743 bytes made a line of 32,768 that the next run failed on
// with "Out of string space"; a control byte cuts or ends the line. Both
// are refused before anything is written, and the longest line a run reads
// is written and read.
TEST(StampProgram, LinesARunCannotReadAreRefusedBeforeAnythingIsWritten) {
  TempDir dir;
  dir.write("MIRZEL.CFG",
            config_bytes("", "", "I", "NETSTAT.TXT", "", {{"Net", "stamps/net.log", "P"}}));
  mkdir(dir.at("stamps").c_str(), 0755);
  struct Row {
    std::string name;
    std::string kind;
    std::string words;
    std::string err;  // a part of the message
  };
  // Kind P adds a SPACE and 24 bytes to WORDS, so 32,743 + 25 = 32,768, one byte over the limit.
  // Kind R adds a SPACE and 18 bytes, and reaches the same length with 32,749.
  const Row rows[] = {
      {"32,743 bytes of WORDS", "P", std::string(32743, 'w'), "the line would be 32768 bytes"},
      {"32,749 bytes, kind R", "R", std::string(32749, 'w'), "the line would be 32768 bytes"},
      {"a TAB", "P", "Mail\trun", "control byte 0x09 (at byte 5)"},
      {"an ESC", "R", "\x1b[5mMail", "control byte 0x1B (at byte 1)"},
      {"a CR", "P", "Mail\r", "control byte 0x0D"},
  };
  for (const Row& row : rows) {
    const CommandResult r =
        stamp({"-k", row.kind, "--at", "@0", "stamps/net.log", row.words}, dir.path());
    // Status 2 puts a line that cannot be read among the usage errors, not the file failures,
    // since it follows from the arguments alone.
    EXPECT_EQ(r.status, 2) << row.name;
    EXPECT_NE(r.err.find(row.err), std::string::npos) << row.name << ": " << r.err;
    EXPECT_FALSE(dir.exists("stamps/net.log")) << row.name;
  }
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"MIRZEL.CFG", "stamps"}));

  // One byte less than the first row: 32,742 + 25 = 32,767, the longest line allowed. CR and LF
  // are not counted in it, hence the + 2 for the size of the file.
  const CommandResult longest =
      stamp({"--at", "@0", "stamps/net.log", std::string(32742, 'w')}, dir.path());
  ASSERT_EQ(longest.status, 0) << longest.err;
  EXPECT_EQ(dir.read("stamps/net.log").size(), 32767u + 2);
  // The limit has to hold on the reading side too, so a real run must find the date at the very
  // end of this line.
  const CommandResult run = run_command({binary_path()}, in_dir(dir.path()));
  EXPECT_EQ(run.status, 0) << run.out.substr(0, 200);
  EXPECT_NE(dir.read("NETSTAT.TXT").find("Thu Jan  1 00:00:00 1970"), std::string::npos);
}

// Under a file-size limit the old stamp died of SIGXFSZ (status 153 in a
// shell) and left its temporary file; now it says so and leaves nothing.
TEST(StampProgram, AFileSizeLimitIsReportedAndLeavesNothing) {
  if (!have_command("prlimit")) GTEST_SKIP() << "prlimit is not installed (package util-linux)";
  TempDir dir;
  dir.write("old.log", "old\r\n");
  // One name exists and the other does not: the first must keep its old bytes, and the second must
  // not come into being.
  for (const std::string log : {"old.log", "new.log"}) {
    const CommandResult r = stamp({log}, dir.path(), {"prlimit", "--fsize=10", "--"});
    // A write past the limit raises SIGXFSZ, which ends a process by default; with the signal
    // ignored or caught, the write fails with EFBIG, the File too large of the message. A signal
    // of 0 shows that the program lived on to report it.
    EXPECT_EQ(r.signal, 0) << log;
    EXPECT_EQ(r.status, 1) << log;
    // The 44 bytes are the 17 of the default words, a SPACE, the 24 of the date, and CR LF.
    EXPECT_EQ(r.err, "mirzel-stamp: " + log +
                         ": File too large: the file-size limit of this process (ulimit -f) is "
                         "below the 44 bytes of the stamp; " +
                         log + " is left as it was\n");
  }
  EXPECT_EQ(dir.read("old.log"), "old\r\n");
  EXPECT_EQ(dir.list(), std::vector<std::string>{"old.log"});
}

TEST(StampProgram, AStampThatSaysTheSameIsLeftAsItWas) {
  TempDir dir;
  ASSERT_EQ(stamp({"--at", "@0", "A.LOG"}, dir.path()).status, 0);
  const struct stat before = stat_of(dir.at("A.LOG"));
  ASSERT_EQ(stamp({"--at", "@0", "A.LOG"}, dir.path()).status, 0);
  // A stamp that is written anew is a new file under the old name, so the inode number tells
  // whether it was replaced, even when the bytes are equal.
  EXPECT_EQ(stat_of(dir.at("A.LOG")).st_ino, before.st_ino);
  ASSERT_EQ(stamp({"--at", "@1", "A.LOG"}, dir.path()).status, 0);
  // The other half of the check: one second later the line differs and the inode must change. The
  // old file still exists while the new one is made, so the two cannot share a number.
  EXPECT_NE(stat_of(dir.at("A.LOG")).st_ino, before.st_ino);
}

// Two stamps of one file at the same moment: whichever renames last is the
// stamp, each whole, and neither fails because the other took its
// temporary name (a file linked once cannot be linked again; its bytes are
// copied to a new name instead).
TEST(StampProgram, TwoStampsOfOneFileAtOnceBothSucceed) {
  TempDir dir;
  constexpr int kEach = 150;
  int failed[2] = {0, 0};
  std::string last_error[2];
  auto stamp_many = [&](int who) {
    for (int i = 0; i < kEach; ++i) {
      const CommandResult r =
          stamp({"--at", "@" + std::to_string(2 * i + who), "A.LOG"}, dir.path());
      if (r.status != 0) {
        ++failed[who];
        last_error[who] = r.err;
      }
    }
  };
  std::thread other(stamp_many, 1);
  stamp_many(0);
  other.join();
  EXPECT_EQ(failed[0] + failed[1], 0) << last_error[0] << last_error[1];
  const struct stat st = stat_of(dir.at("A.LOG"));
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_GT(st.st_size, 0);
}

// An existing stamp keeps its mode, and for root its owner and group; a
// new one is 0644 whatever the umask, and root gives it to the owner of
// its directory, so the board's user reads what root stamped.
TEST(StampProgram, ModeAndOwnerLetTheRunsUserReadTheStamp) {
  if (geteuid() == 0 && !have_command("setpriv")) {
    GTEST_SKIP() << "root needs setpriv (package util-linux) to run as the board's user";
  }
  // As root the board's user is nobody, who owns the directory and the old
  // stamp; as anyone else that user owns all, and only the modes show.
  const bool root = geteuid() == 0;
  const RunUser board_user = run_user();
  TempDir dir;
  chmod(dir.path().c_str(), 0755);
  mkdir(dir.at("stamps").c_str(), 0755);
  dir.write("stamps/old.log", "old\r\n");
  if (root) {
    ASSERT_EQ(chown(dir.at("stamps").c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown(dir.at("stamps/old.log").c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(chmod(dir.at("stamps/old.log").c_str(), 0640), 0);

  const std::string umask_077 = "umask 077; exec \"$0\" \"$@\"";
  for (const std::string log : {"stamps/old.log", "stamps/new.log"}) {
    const CommandResult r = stamp({log}, dir.path(), {"sh", "-c", umask_077});
    ASSERT_EQ(r.status, 0) << log << ": " << r.err;
    const struct stat st = stat_of(dir.at(log));
    EXPECT_EQ(st.st_mode & 07777, log == "stamps/old.log" ? 0640u : 0644u) << log;
    if (root) {
      EXPECT_EQ(st.st_uid, 65534u) << log;
      EXPECT_EQ(st.st_gid, 65534u) << log;
    }
  }
  dir.write("MIRZEL.CFG",
            config_bytes("", "", "I", "/dev/null", "",
                         {{"Old", "stamps/old.log", "P"}, {"New", "stamps/new.log", "P"}}));
  std::vector<std::string> run = board_user.prefix;
  run.push_back(binary_path());
  const CommandResult as_board_user = run_command(run, in_dir(dir.path()));
  EXPECT_EQ(as_board_user.status, 0) << as_board_user.out;
}

TEST(StampProgram, ASymbolicLinkIsRefusedAndNamed) {
  TempDir dir;
  dir.write("real.log", "old\r\n");
  ASSERT_EQ(symlink("real.log", dir.at("link.log").c_str()), 0);
  // The link's target is in the same directory and could be written, so the refusal comes from its
  // being a link and not from a missing file or right.
  const CommandResult r = stamp({"link.log", "done"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "mirzel-stamp: link.log is a symbolic link to 'real.log' and is left alone: a stamp "
            "replaces a file, never what a link points at; give the file's own path as LOG (and in "
            "MIRZEL.CFG)\n");
  EXPECT_TRUE(S_ISLNK(stat_of(dir.at("link.log")).st_mode));
  EXPECT_EQ(dir.read("real.log"), "old\r\n");
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"link.log", "real.log"}));
}

// The name the new stamp takes on its way (.LOG.stamp) held by someone
// else, here a directory that cannot be removed: the stamp is not put in
// place, and the message says so rather than the errno of the naming
// ("File exists", or "No such file or directory" for a name taken away),
// with the directory's name spelled out.
TEST(StampProgram, ATemporaryNameHeldBySomeoneElseIsNamed) {
  TempDir dir;
  const std::string stamps = "st\x1b]0;x\x07";
  ASSERT_EQ(mkdir(dir.at(stamps).c_str(), 0755), 0);
  const int unnamed = open(dir.at(stamps).c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (unnamed < 0) GTEST_SKIP() << "no unnamed files (O_TMPFILE) in " << dir.path();
  close(unnamed);
  dir.write(stamps + "/harbor.log", "old\r\n");
  ASSERT_EQ(mkdir(dir.at(stamps + "/.harbor.log.stamp").c_str(), 0755), 0);
  dir.write(stamps + "/.harbor.log.stamp/x", "");
  const CommandResult r = stamp({stamps + "/harbor.log"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "mirzel-stamp: st^[]0;x^G/harbor.log: the stamp's temporary name .harbor.log.stamp in "
            "st^[]0;x^G was taken away or replaced by someone else (another user who may write "
            "st^[]0;x^G, or another stamp of st^[]0;x^G/harbor.log at the same moment) while the "
            "stamp was put in place, so it was not; nothing was written through that name; "
            "st^[]0;x^G/harbor.log is left as it was\n");
  EXPECT_EQ(dir.read(stamps + "/harbor.log"), "old\r\n");
  EXPECT_TRUE(S_ISDIR(stat_of(dir.at(stamps + "/.harbor.log.stamp")).st_mode));
}

// Root stamps into a directory another user may write. A link that user
// planted used to be followed, and root's file behind it overwritten (its
// mode 0600 kept); now the link is refused, and while the user swaps a
// link and a file at that name as fast as they can, root's file never
// changes.
TEST(StampProgram, ALinkPlantedByAnotherUserNeverSteersRootsStamp) {
  if (!can_drop_to_nobody()) GTEST_SKIP() << "needs root and setpriv (package util-linux)";
  TempDir dir;
  chmod(dir.path().c_str(), 0755);
  dir.write("secret", "root's own\n");
  chmod(dir.at("secret").c_str(), 0600);
  mkdir(dir.at("theirs").c_str(), 0755);
  ASSERT_EQ(chown(dir.at("theirs").c_str(), 65534, 65534), 0);

  std::vector<std::string> plant = kAsNobody;
  // The target is relative to the directory of the link, so ../secret in theirs/ is the file next
  // to theirs/.
  plant.insert(plant.end(), {"ln", "-s", "../secret", "theirs/x.log"});
  ASSERT_EQ(run_command(plant, in_dir(dir.path())).status, 0);
  const CommandResult r = stamp({"theirs/x.log"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("theirs/x.log is a symbolic link to '../secret'"), std::string::npos)
      << r.err;
  EXPECT_EQ(dir.read("secret"), "root's own\n");

  // The other user, forked rather than run through setpriv, so that the
  // swaps come a few microseconds apart.
  const std::string name = dir.at("theirs/x.log"), target = "../secret";
  const pid_t swapper = fork();
  if (swapper == 0) {
    // Groups and group id go first, because after setuid the process no longer has the right to
    // change them. _exit leaves at once, without running the exit handlers or flushing the output
    // buffers copied from the test process.
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(1);
    // Until killed: the stamps below count, not the time.
    for (;;) {
      // Each round offers a link, then no file, then a plain file, then none again. O_EXCL makes
      // open fail on any existing name, a link included, so this side never writes to secret
      // either. The last unlink also removes a stamp root has just put there, which the owner of
      // the directory may do.
      if (symlink(target.c_str(), name.c_str()) == 0) unlink(name.c_str());
      const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      if (fd >= 0) close(fd);
      unlink(name.c_str());
    }
  }
  // A failed fork gives -1, and kill with -1 would signal every process root can reach, so the
  // test must stop here before it gets to the kill.
  ASSERT_GT(swapper, 0);
  constexpr int kStamps = 100;
  int refused = 0;
  // Whether a stamp meets the link or a moment without it is a matter of timing. The refusals are
  // therefore counted and printed but not compared with a number; what must hold is the state of
  // secret afterwards.
  for (int i = 0; i < kStamps; ++i) refused += stamp({"theirs/x.log"}, dir.path()).status != 0;
  int status = -1;
  // With WNOHANG, 0 means the child is still running. Had it ended early, for instance because it
  // could not change its user, the stamps would have met no swaps and proved nothing.
  EXPECT_EQ(waitpid(swapper, &status, WNOHANG), 0) << "the other user's swaps stopped early";
  kill(swapper, SIGKILL);
  // Waiting for the killed child makes sure the swaps are over before secret is examined, and
  // leaves no zombie.
  waitpid(swapper, &status, 0);
  std::printf("%d stamps while the link was swapped, %d refused\n", kStamps, refused);
  EXPECT_EQ(dir.read("secret"), "root's own\n");
  EXPECT_EQ(stat_of(dir.at("secret")).st_mode & 07777, 0600u);
  // A link count of 1 shows that no second name for the file was left behind.
  EXPECT_EQ(stat_of(dir.at("secret")).st_nlink, 1u);
}

TEST(StampProgram, ADirectoryThisUserMayNotWriteIsNamed) {
  if (geteuid() == 0 && !have_command("setpriv")) {
    GTEST_SKIP() << "root needs setpriv (package util-linux) to run as a user a mode refuses";
  }
  const RunUser user = run_user();
  TempDir dir;
  chmod(dir.path().c_str(), 0755);
  mkdir(dir.at("stamps").c_str(), 0755);
  dir.write("stamps/net.log", "old\r\n");
  chmod(dir.at("stamps").c_str(), 0555);
  const CommandResult r = stamp({"stamps/net.log"}, dir.path(), user.prefix);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "mirzel-stamp: stamps/net.log: cannot make a new file in stamps (Permission denied): a "
            "stamp replaces the file with a new one, so the directory stamps must be writable by "
            "user " +
                user.name + "; stamps/net.log is left as it was\n");
  EXPECT_EQ(dir.read("stamps/net.log"), "old\r\n");
  chmod(dir.at("stamps").c_str(), 0600);
  const CommandResult closed = stamp({"stamps/net.log"}, dir.path(), user.prefix);
  EXPECT_EQ(closed.err,
            "mirzel-stamp: stamps/net.log: cannot look into the directory stamps (Permission "
            "denied); it must be searchable by user " +
                user.name + "\n");
}

TEST(StampProgram, FromBinkdsLog) {
  TempDir dir;
  dir.write("binkd.log",
            "+ 20 Dec 02:15:07 [12345] done (to 1:2/3@fidonet, OK, S/R: 0/1 (0/1234 bytes))\n"
            "+ 20 Dec 03:00:00 [12346] done (from 1:2/3@fidonet, failed, S/R: 0/0 (0/0 bytes))\n"
            "+ 20 Dec 03:59:58 [12347] pwd protected session (MD5)\n"
            "+ 20 Dec 04:00:00 [12347] done (from 21:1/100@fsxnet, OK, S/R: 1/0 (99/0 bytes))\n");
  // The machine's clock decides the year; the test takes it from the line.
  ASSERT_EQ(stamp({"--binkd", "binkd.log", "--node", "1:2/3", "h.log"}, dir.path()).status, 0);
  const std::string h = dir.read("h.log");
  EXPECT_EQ(h.substr(0, 32), "Mail run complete Sun Dec 20 02:") << h;
  ASSERT_EQ(stamp({"-k", "R", "--binkd", "binkd.log", "--node", "1:2/3@fidonet", "--node",
                   "21:1/100@fsxnet", "l.log", "Poll", "done"},
                  dir.path())
                .status,
            0);
  EXPECT_EQ(dir.read("l.log").substr(0, 10), "Poll done ");
  EXPECT_EQ(dir.read("l.log").substr(15), "-12-20 04:00)\r\n");

  dir.write("n.log", "as it was\r\n");
  const CommandResult none =
      stamp({"--binkd", "binkd.log", "--node", "2:2/3", "--node", "3:3/3", "n.log"}, dir.path());
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err,
            "mirzel-stamp: binkd.log holds no session with 2:2/3 or 3:3/3 that binkd ended OK; "
            "the stamp is left as it was\n");
  EXPECT_EQ(dir.read("n.log"), "as it was\r\n");

  // Just rotated: the session is in the rotation given after the log.
  dir.write("new.log", "- 21 Dec 06:00:00 [1] BEGIN, binkd/1.1a\n");
  const CommandResult rotated =
      stamp({"--binkd", "new.log", "--binkd", "binkd.log", "--node", "1:2/3", "r.log"}, dir.path());
  EXPECT_EQ(rotated.status, 0) << rotated.err;
  EXPECT_EQ(dir.read("r.log"), h);
  const CommandResult in_neither =
      stamp({"--binkd", "new.log", "--binkd", "binkd.log", "--node", "2:2/3", "n.log"}, dir.path());
  EXPECT_EQ(in_neither.err,
            "mirzel-stamp: new.log and binkd.log hold no session with 2:2/3 that binkd ended OK; "
            "the stamp is left as it was\n");
  dir.write("old.gz", std::string("\x1f\x8b\x08\x00", 4));
  const CommandResult compressed =
      stamp({"--binkd", "binkd.log", "--binkd", "old.gz", "--node", "1:2/3", "n.log"}, dir.path());
  EXPECT_EQ(compressed.status, 1);
  EXPECT_EQ(compressed.err,
            "mirzel-stamp: old.gz is compressed, and cannot be read from its end; give binkd's log "
            "and only its rotations that are not compressed (logrotate's delaycompress keeps the "
            "newest rotation so)\n");
  EXPECT_EQ(dir.read("n.log"), "as it was\r\n");
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"binkd.log", "h.log", "l.log", "n.log", "new.log",
                                                  "old.gz", "r.log"}));
}

// A caller that showed no password may have given any node's address: its
// call does not stamp that node's network unless --unsecured asks for it,
// and a secured call stamps the network of every address it presented.
TEST(StampProgram, BinkdsAnsweredCallsCountWhenSecured) {
  TempDir dir;
  dir.write("binkd.log",
            "+ 20 Dec 02:15:07 [1] done (to 1:2/3@fidonet, OK, S/R: 0/1 (0/1234 bytes))\n"
            "+ 20 Dec 03:00:00 [2] addr: 1:2/3@fidonet\n"
            "+ 20 Dec 03:00:09 [2] done (from 1:2/3@fidonet, OK, S/R: 0/0 (0/0 bytes))\n"
            "+ 20 Dec 04:00:00 [3] addr: 1:9/9@fidonet\n"
            "+ 20 Dec 04:00:00 [3] addr: 21:1/100@fsxnet\n"
            "+ 20 Dec 04:00:00 [3] pwd protected session (MD5)\n"
            "+ 20 Dec 04:05:00 [3] done (from 1:9/9@fidonet, OK, S/R: 1/0 (99/0 bytes))\n");
  struct Row {
    std::vector<std::string> args;
    std::string time;  // of the kind R stamp, after its year
  };
  const Row rows[] = {
      {{"--node", "1:2/3"}, "-12-20 02:15)"},
      {{"--node", "1:2/3", "--unsecured"}, "-12-20 03:00)"},
      {{"--node", "21:1/100@fsxnet"}, "-12-20 04:05)"},
  };
  for (const Row& row : rows) {
    std::vector<std::string> args{"-k", "R", "--binkd", "binkd.log"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    args.push_back("s.log");
    const CommandResult r = stamp(args, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string line = dir.read("s.log");
    EXPECT_EQ(line.substr(std::min<std::size_t>(line.size(), 16)), row.time + "\r\n")
        << ::testing::PrintToString(row.args);
  }
  const CommandResult alone = stamp({"--unsecured", "s.log"}, dir.path());
  EXPECT_EQ(alone.status, 2);
  EXPECT_EQ(alone.err,
            "mirzel-stamp: --unsecured is for --binkd: only binkd's log tells a secured call (see "
            "mirzel-stamp --help)\n");
}

// A session that ended up to a day ahead of the clock (the clock was set
// back an hour, or NTP stepped it back) was stamped a year too early.
TEST(StampProgram, ASessionAheadOfTheClockIsThisYears) {
  TempDir dir;
  constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (const int ahead : {60, 59 * 60, 23 * 60 * 60}) {
    const time_t then = time(nullptr) + ahead;
    struct tm tm {};
    gmtime_r(&then, &tm);
    char line[128];
    std::snprintf(
        line, sizeof line,
        "+ %02d %s %02d:%02d:%02d [7] done (to 1:2/3@fidonet, OK, S/R: 0/1 (0/1 bytes))\n",
        tm.tm_mday, kMonths[tm.tm_mon], tm.tm_hour, tm.tm_min, tm.tm_sec);
    dir.write("binkd.log", line);
    const CommandResult r =
        stamp({"-k", "R", "--binkd", "binkd.log", "--node", "1:2/3", "s.log"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    char want[64];
    std::snprintf(want, sizeof want, "Poll ended (%04d-%02d-%02d %02d:%02d)\r\n", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min);
    EXPECT_EQ(dir.read("s.log"), want) << ahead << " seconds ahead";
  }
}

// Each mailer's record, through its option: the newest session with the
// node stamps LOG; none leaves LOG as it was, with status 1.
TEST(StampProgram, FromEachMailersRecord) {
  TempDir dir;
  dir.write("binkstats.ini",
            "[callout success: 1:2/3@fidonet]\r\n\tlocaltime = Dec 20 2026 02:15:07\r\n"
            "[inbound success: 1:2/3@fidonet]\r\n\tlocaltime = Dec 19 2026 23:00:00\r\n"
            "[callout failure: 1:2/3@fidonet]\r\n\tlocaltime = Dec 21 2026 01:00:00\r\n");
  dir.write("enigma-bbs.log",
            "{\"level\":30,\"addr\":\"1:2/3@fidonet\",\"msg\":\"[BinkP/Caller] Session "
            "complete\",\"time\":\"2026-12-20T02:15:07.123Z\"}\n"
            "{\"level\":40,\"addr\":\"1:2/3@fidonet\",\"msg\":\"[BinkP/Caller] Call failed\","
            "\"time\":\"2026-12-21T01:00:00.000Z\"}\n");
  dir.write("qico.log",
            "20 Dec 26 02:15:07 binkp[1]: session with 1:2/3 successful [ok]\n"
            "21 Dec 26 01:00:00 binkp[2]: session with 1:2/3 failed [timeout]\n");
  struct Row {
    std::string option, file, none;  // none: which sessions count, in the message
  };
  const Row rows[] = {
      {"--binkit", "binkstats.ini", "that BinkIT recorded as a success"},
      {"--enigma", "enigma-bbs.log", "that ENiGMA's binkp mailer called and completed"},
      {"--qico", "qico.log", "that qico logged successful"},
  };
  for (const Row& row : rows) {
    const CommandResult r =
        stamp({"-k", "R", row.option, row.file, "--node", "1:2/3@fidonet", "s.log", "Poll done"},
              dir.path());
    EXPECT_EQ(r.status, 0) << row.option << ": " << r.err;
    EXPECT_EQ(dir.read("s.log"), "Poll done (2026-12-20 02:15)\r\n") << row.option;
    dir.write("n.log", "as it was\r\n");
    const CommandResult none =
        stamp({row.option, row.file, "--node", "1:7/7", "n.log"}, dir.path());
    EXPECT_EQ(none.status, 1) << row.option;
    EXPECT_EQ(none.err, "mirzel-stamp: " + row.file + " holds no session with 1:7/7 " + row.none +
                            "; the stamp is left as it was\n");
    EXPECT_EQ(dir.read("n.log"), "as it was\r\n") << row.option;
  }
}

}  // namespace
}  // namespace mirzel::testing
