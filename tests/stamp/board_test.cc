// mirzel-stamp --board on real boards: every network of stamps.conf stamped
// in one command, seven over two mailers, with the kind MIRZEL.CFG gives
// it, a line said for each;
// a run then reads them all. What stamps.conf may hold, and what --board
// says of a line it cannot take, of a network with no session and of a
// board whose files cannot be read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/binary_run.h"
#include "support/tool_run.h"

namespace mirzel::testing {
namespace {

CommandResult board(const std::string& dir) {
  CommandOptions o;
  o.env = {"TZ=UTC"};
  return run_command({stamp_binary(), "--board", dir}, o);
}

// The day of binkd's lines below: two days before the test began, in UTC,
// read from the clock once. binkd writes no year, and a stamp takes the
// latest year that puts a line no more than a day after its own clock: for
// a line of two days ago that is the line's own year, however far the
// test's clock has moved since (and whatever the date, New Year's Eve
// included).
const struct tm& log_day() {
  static const struct tm day = [] {
    const time_t then = time(nullptr) - 2 * 24 * 60 * 60;
    struct tm tm {};
    gmtime_r(&then, &tm);
    return tm;
  }();
  return day;
}

// HH:MM:SS on the log's day as `format` (strftime) writes it.
std::string on_log_day(const char* format, int hour, int minute, int second) {
  struct tm tm = log_day();
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  char out[64];
  return std::string(out, strftime(out, sizeof out, format, &tm));
}

// The dates as kinds P and R write them.
std::string p_date(int hour, int minute, int second) {
  return on_log_day("%a %b %e %H:%M:%S %Y", hour, minute, second);
}
std::string r_date(int hour, int minute) { return on_log_day("%Y-%m-%d %H:%M", hour, minute, 0); }

// binkd's log of a board with several uplinks: a failed call, sessions to
// and from each node, an AKA of one of them, a call answered without the
// node's password.
std::string binkd_log() {
  const std::string day = on_log_day("%d %b", 0, 0, 0);
  std::string log;
  for (const char* line :
       {"? DAY 01:10:00 [100] done (to 1:2/3@fidonet, failed, S/R: 0/0 (0/0 bytes))",
        "+ DAY 02:15:07 [101] done (to 1:2/3@fidonet, OK, S/R: 0/1 (0/1234 bytes))",
        "+ DAY 02:30:00 [102] done (from 21:1/100@fsxnet, OK, S/R: 0/0 (0/0 bytes))",
        "+ DAY 03:45:02 [103] pwd protected session (MD5)",
        "+ DAY 03:45:10 [103] done (from 1:2/3.7@fidonet, OK, S/R: 2/0 (99/0 bytes))",
        "+ DAY 04:00:00 [104] done (to 46:1/2@agoranet, OK, S/R: 0/0 (0/0 bytes))"}) {
    std::string text(line);
    log += text.replace(2, 3, day) + "\n";
  }
  return log;
}

// qico's log of the same board (it writes a year of two digits): a node
// that failed, two that did not, a line still being written.
constexpr char kQicoLog[] =
    "02 Jan 27 01:00:00 binkp[200]: session with 2:5020/999 failed [timeout]\n"
    "02 Jan 27 01:10:11 binkp[201]: session with 2:5020/1042 successful [ok]\n"
    "02 Jan 27 01:20:00 ifcico[202]: session with 2:5020/1042.1 successful [ok]\n"
    "02 Jan 27 01:30:09 binkp[203]: session with 2:5020/999 successful [ok]\n"
    "02 Jan 27 01:40:00 binkp[204]: session with 2:5020/1042 succ";

// Seven networks over two mailers, stamped in one command.
TEST(StampBoard, EveryNetworkInOneCommandAndARunReadsThem) {
  TempDir dir;
  chmod(dir.path().c_str(), 0755);
  mkdir(dir.at("stamps").c_str(), 0755);
  dir.write("binkd.log", binkd_log());
  dir.write("qico.log", kQicoLog);
  dir.write("MIRZEL.CFG", config_bytes("top", "bottom", "I", "netstat.asc", "",
                                       {{"Harbor", "stamps\\harbor.log", "P"},
                                        {"Lakeside", "stamps/lakeside.log", "r"},
                                        {"Agora", "stamps/agora.log", "R"},
                                        {"fsxNet", "stamps/fsx.log", "P"},
                                        {"Moscow", "stamps/moscow.log", "R"},
                                        {"Point", "stamps/point.log", "P"},
                                        {"Late", "stamps/late.log", "R"}}));
  dir.write("stamps.conf",
            "# The board's uplinks.\r\n"
            "mailer binkd " +
                dir.at("binkd.log") + " " + dir.at("binkd.log.1") +
                "\r\n"
                "stamps/harbor.log\t1:2/3@fidonet\r\n"
                "  stamps/lakeside.log  21:1/100@fsxnet 1:2/3.7@fidonet\r\n"
                "\r\n"
                "stamps/agora.log 46:1/2\r\n"
                "stamps/fsx.log 21:1/100@fsxnet --unsecured\r\n"
                "mailer qico " +
                dir.at("qico.log") +
                "\n"
                "stamps/moscow.log 2:5020/1042@fidonet\n"
                "stamps/point.log 2:5020/1042.1\n"
                "stamps/late.log 2:5020/999\n");
  const CommandResult r = board(dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(lines_of(r.out),
            (std::vector<std::string>{
                "stamps/harbor.log: stamped: Mail run complete " + p_date(2, 15, 7) + " (binkd)",
                "stamps/lakeside.log: stamped: Poll ended (" + r_date(3, 45) + ") (binkd)",
                "stamps/agora.log: stamped: Poll ended (" + r_date(4, 0) + ") (binkd)",
                "stamps/fsx.log: stamped: Mail run complete " + p_date(2, 30, 0) + " (binkd)",
                "stamps/moscow.log: stamped: Poll ended (2027-01-02 01:10) (qico)",
                "stamps/point.log: stamped: Mail run complete Sat Jan  2 01:20:00 2027 (qico)",
                "stamps/late.log: stamped: Poll ended (2027-01-02 01:30) (qico)"}));
  EXPECT_EQ(dir.read("stamps/harbor.log"), "Mail run complete " + p_date(2, 15, 7) + "\r\n");

  BinaryOptions o;
  o.dir = dir.path();
  const BinaryResult ran = run_binary(o);
  EXPECT_EQ(ran.status, 0) << ran.out;
  const std::string bulletin = dir.read("netstat.asc");
  for (const std::string& time :
       {p_date(2, 15, 7), r_date(3, 45), r_date(4, 0), p_date(2, 30, 0),
        std::string("2027-01-02 01:10"), std::string("Sat Jan  2 01:20:00 2027"),
        std::string("2027-01-02 01:30")}) {
    EXPECT_NE(bulletin.find(time), std::string::npos) << time;
  }

  // Nothing newer: every stamp stays as it was, and says so.
  const CommandResult again = board(dir.path());
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(lines_of(again.out)[0],
            "stamps/harbor.log: as it was: Mail run complete " + p_date(2, 15, 7) + " (binkd)");
}

TEST(StampBoard, ALineItCannotTakeOrANetworkWithNoSessionLeavesThatStampAlone) {
  TempDir dir;
  chmod(dir.path().c_str(), 0755);
  mkdir(dir.at("stamps").c_str(), 0755);
  dir.write("binkd.log", binkd_log());
  dir.write("MIRZEL.CFG", config_bytes("top", "bottom", "I", "netstat.asc", "",
                                       {{"Harbor", "stamps/harbor.log", "P"},
                                        {"Quiet", "stamps/quiet.log", "P"},
                                        {"Odd", "stamps/odd.log", "Q"},
                                        {"Typo", "stamps/typo.log", "P"}}));
  dir.write("stamps/quiet.log", "Mail run complete Sat Dec 19 02:00:00 2026\r\n");
  const std::string log = dir.at("binkd.log");
  dir.write("stamps.conf",
            "stamps/early.log 1:2/3\n"
            "mailer binkd " +
                log +
                "\n"
                "stamps/harbor.log 1:2/3@fidonet\n"
                "stamps/quiet.log 2:5020/1042\n"
                "stamps/odd.log 1:2/3\n"
                "stamps/typo.log 1:2/3@\n"
                "stamps/elsewhere.log 1:2/3\n"
                "stamps/harbor.log 1:2/4\n"
                "mailer frontdoor /var/log/fd.log\n"
                "mailer binkd\n");
  const CommandResult r = board(dir.path());
  EXPECT_EQ(r.status, 1);
  const std::string conf = dir.at("stamps.conf");
  EXPECT_EQ(
      lines_of(r.err),
      (std::vector<std::string>{
          "mirzel-stamp: " + conf +
              ":1: no mailer line above it says whose record to read for stamps/early.log",
          "mirzel-stamp: " + conf +
              ":6: '1:2/3@' is not an FTN address: zone:net/node[.point][@domain], such as "
              "1:2/3@fidonet",
          "mirzel-stamp: " + conf + ":8: stamps/harbor.log is stamped on line 3 already",
          "mirzel-stamp: " + conf + ":9: no mailer is called 'frontdoor'; mirzel-stamp reads " +
              "binkd, binkit, enigma and qico",
          "mirzel-stamp: " + conf +
              ":10: a mailer line names the mailer and its record, such as: mailer binkd "
              "/var/log/binkd/binkd.log",
          "mirzel-stamp: stamps/quiet.log: " + log +
              " holds no session with 2:5020/1042 that binkd ended OK; the stamp is left as it "
              "was",
          "mirzel-stamp: stamps/odd.log: the kind of its network in MIRZEL.CFG is 'Q', neither "
          "P nor R; it is left as it was",
          "mirzel-stamp: stamps/elsewhere.log: no network of MIRZEL.CFG has this log, so its "
          "kind is not known; it is left as it was"}))
      << r.err;
  // The others are stamped all the same.
  EXPECT_EQ(lines_of(r.out), std::vector<std::string>{"stamps/harbor.log: stamped: Mail run "
                                                      "complete " +
                                                      p_date(2, 15, 7) + " (binkd)"});
  EXPECT_EQ(dir.read("stamps/quiet.log"), "Mail run complete Sat Dec 19 02:00:00 2026\r\n");
  EXPECT_EQ(dir.list(),
            (std::vector<std::string>{"MIRZEL.CFG", "binkd.log", "stamps", "stamps.conf"}));
}

TEST(StampBoard, ABoardWhoseFilesCannotBeReadStampsNothing) {
  TempDir dir;
  const CommandResult none = board(dir.path());
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.err, "mirzel-stamp: " + dir.at("stamps.conf") +
                          " does not exist: it names each network's log and its node's addresses "
                          "(see mirzel-stamp(1))\n");
  dir.write("stamps.conf", "mailer binkd /var/log/binkd/binkd.log\nstamps/a.log 1:2/3\n");
  const CommandResult no_config = board(dir.path());
  EXPECT_EQ(no_config.status, 2);
  EXPECT_EQ(no_config.err, "mirzel-stamp: " + dir.at("MIRZEL.CFG") +
                               ": No such file or directory; the kind of each network is read "
                               "from it\n");
  const CommandResult usage = run_command({stamp_binary(), "--board", dir.path(), "x.log"});
  EXPECT_EQ(usage.status, 2);
  EXPECT_NE(usage.err.find("--board takes the board directory alone"), std::string::npos);

  // Root takes no stamps.conf another user may change: it names the files
  // root would replace.
  if (geteuid() != 0) return;
  dir.write("MIRZEL.CFG",
            config_bytes("top", "bottom", "I", "netstat.asc", "", {{"A", "stamps/a.log", "P"}}));
  ASSERT_EQ(chown(dir.at("stamps.conf").c_str(), 65534, 65534), 0);
  const CommandResult foreign = board(dir.path());
  EXPECT_EQ(foreign.status, 2);
  EXPECT_NE(foreign.err.find(" may be changed by nobody, who could name any file in it for root "
                             "to replace"),
            std::string::npos)
      << foreign.err;
  ASSERT_EQ(chown(dir.at("stamps.conf").c_str(), 0, 0), 0);
  ASSERT_EQ(chmod(dir.at("stamps.conf").c_str(), 0666), 0);
  EXPECT_EQ(board(dir.path()).status, 2);
}

// What --board quotes of the board's files reaches the terminal with every
// byte a terminal acts on spelled out: a kind in MIRZEL.CFG (a file of the
// board's user, read by root), a word and a log name of stamps.conf.
TEST(StampBoard, NothingOfTheBoardsFilesReachesTheTerminalAsACode) {
  TempDir dir;
  chmod(dir.path().c_str(), 0755);
  dir.write("binkd.log", binkd_log());
  dir.write("MIRZEL.CFG", config_bytes("top", "bottom", "I", "netstat.asc", "",
                                       {{"Odd", "odd.log", "\x1b]52;c;eA==\x07"}}));
  dir.write("stamps.conf",
            "mailer binkd binkd.log\n"
            "odd.log 1:2/3\n"
            "typo.log 1:2/3\x1b[2J\n"
            "\x1b]0;x\x07.log 1:2/3\n");
  const CommandResult r = board(dir.path());
  EXPECT_EQ(r.status, 1);
  for (const char c : r.out + r.err) {
    const auto b = static_cast<unsigned char>(c);
    EXPECT_FALSE((b < 0x20 && b != '\n') || (b >= 0x7F && b < 0xA0))
        << "byte " << static_cast<int>(b) << " in:\n"
        << r.err;
  }
  EXPECT_NE(r.err.find("MIRZEL.CFG is '^[]52;c;eA==^G', neither P nor R"), std::string::npos)
      << r.err;
}

// Run as root on a board whose directory its user owns, --board opens no
// device that user links in place of MIRZEL.CFG, stamps.conf or a mailer's
// record named in the board: it looks at what the name leads to before the
// open. The device is a node with no driver behind it, whose open would
// fail "No such device or address"; it is made on a tmpfs in a mount
// namespace of the test's own.
TEST(StampBoard, RootOpensNoDeviceLinkedInPlaceOfABoardFile) {
  if (geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
  if (!private_mounts_here()) {
    GTEST_SKIP() << "no mount namespace of its own: unshare -m fails here (a chroot?)";
  }
  const struct {
    const char* name;
    const char* said;
  } cases[] = {
      {"MIRZEL.CFG", "MIRZEL.CFG: Invalid argument; the kind of each network is read from it"},
      {"stamps.conf", "stamps.conf: Invalid argument"},
      {"binkd.log", "binkd.log is not a regular file; give the path of binkd's log file"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    ASSERT_EQ(mkdir(dir.at("mnt").c_str(), 0755), 0);
    const std::string board_dir = dir.at("mnt");
    const std::string files[][2] = {
        {"MIRZEL.CFG",
         config_bytes("top", "bottom", "I", "netstat.asc", "", {{"Harbor", "harbor.log", "P"}})},
        {"stamps.conf", "mailer binkd binkd.log\nharbor.log 1:2/3\n"},
        {"binkd.log", binkd_log()}};
    std::string script =
        "mount -t tmpfs none \"$1\" || exit 77; mknod \"$1/dev\" c 240 0 || exit 77; cd \"$1\"; ";
    for (const auto& f : files) {
      if (f[0] == c.name) continue;
      dir.write("mnt-" + f[0], f[1]);
      script += "cp \"$1/../mnt-" + f[0] + "\" " + f[0] + "; ";
    }
    script += "ln -s dev " + std::string(c.name) + "; \"$2\" --board \"$1\"; echo \"status $?\"";
    const CommandResult r = run_command({"unshare", "--mount", "--propagation", "private", "sh",
                                         "-c", script, "sh", board_dir, stamp_binary()});
    if (r.status == 77 || r.err.find("unshare failed") != std::string::npos) {
      GTEST_SKIP() << "no private mount namespace here: " << r.err;
    }
    EXPECT_NE(r.err.find(c.said), std::string::npos) << c.name << ": " << r.err;
    EXPECT_EQ(r.err.find("No such device"), std::string::npos) << c.name << ": " << r.err;
    EXPECT_NE(r.out.find("status "), std::string::npos) << c.name;
  }
}

}  // namespace
}  // namespace mirzel::testing
