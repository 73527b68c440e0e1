// What mirzel-check prints besides its findings: the plan of a run that
// ends normally, of one that fails and of one that waits, byte for byte;
// the directory it was given in every finding; the note on checking as
// root; its command line and the errors of it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "check/board_fixture.h"
#include "support/binary_run.h"
#include "support/tool_run.h"

namespace mirzel::testing {
namespace {

// The plan of the fixture's first network, read.
constexpr char kHarborRead[] =
    "network 1: \"Harbor Net\"\n"
    "  log \"LOGS\\P.LOG\", kind \"P\"\n"
    "  line \"Mail run complete Mon Dec 21 02:15:07 2026\"\n"
    "  time \"Mon Dec 21 02:15:07 2026\"\n";

// The output after the findings and the empty line that ends them.
std::string plan_of(const std::string& out) {
  // Output without an empty line has no findings before the plan, so it is returned whole.
  const std::size_t at = out.find("\n\n");
  return at == std::string::npos ? out : out.substr(at + 2);
}

// Spells a byte as four characters, so 0x1B becomes a backslash and x1b; with the closing NUL that
// takes five of the eight places.
std::string visible_byte(unsigned char b) {
  char out[8];
  std::snprintf(out, sizeof out, "\\x%02x", b);
  return out;
}

// Runs the program whose behaviour the check foretells, in the same directory, so that a test can
// hold the plan against what is really left there.
BinaryResult run_in(const TempDir& dir) {
  BinaryOptions o;
  o.dir = dir.path();
  return run_binary(o);
}

// The board is the working directory and no DIRECTORY is passed, so findings begin with plain
// "MIRZEL.CFG", the prefix most tests here give to finding_lines.
CommandResult check_in(const TempDir& dir, std::vector<std::string> options = {}) {
  std::vector<std::string> argv{check_binary()};
  argv.insert(argv.end(), options.begin(), options.end());
  return run_command(argv, in_dir(dir.path()));
}

// The bytes a terminal acts on: C0 controls but LF, DEL, and the C1 range.
std::string terminal_controls_in(const std::string& text) {
  std::string found;
  for (const char c : text) {
    // Where char is signed, 0x9B would be negative and miss the C1 range. The test is on single
    // bytes, so a UTF-8 letter whose second byte lies in 0x80 to 0x9F is reported too.
    const auto b = static_cast<unsigned char>(c);
    if ((b < 0x20 && b != '\n') || (b >= 0x7F && b < 0xA0)) found += visible_byte(b);
  }
  return found;
}

// A board's user writes stamps.conf, MIRZEL.CFG and the names of its
// files; what the check quotes of them reaches the terminal of whoever
// runs it (root, often) with every byte a terminal acts on spelled out: a
// word of stamps.conf, a log it names, a mailer's log named by a path with
// a C1 byte (the name rules let 0x9B, CSI, through).
TEST(CheckOutput, NothingOfTheBoardReachesTheTerminalAsACode) {
  TempDir dir;
  TestBoard b;
  // The literal is split because a hex escape takes in every hex digit that follows: unsplit, the
  // 2 would be read as part of the escape.
  b.nets[1].log_path =
      "mail\x9b"
      "2J.log";
  // The key repeats the network's log path byte for byte, so the network's log exists and holds a
  // mailer's record.
  b.files
      ["mail\x9b"
       "2J.log"] =
      "+ 21 Dec 02:15:07 [12345] done (to 1:2/3@fidonet, OK, S/R: 0/1 (0/1234 bytes))\n";
  // The first line is a good one. The second puts ESC and BEL into the address for a log the board
  // has, the third into the name of a log no network has, and the fourth puts ESC into the
  // mailer's name.
  b.files["stamps.conf"] =
      "mailer binkd binkd.log\n"
      "LOGS/P.LOG 1:2/3\x1b]52;c;eA==\x07\n"
      "stamps/\x1b]0;x\x07.log 1:2/3\n"
      "mailer \x1b[2Jbinkd x.log\n";
  b.files["binkd.log"] =
      "+ 21 Dec 02:15:07 [12345] done (to 1:2/3@fidonet, OK, S/R: 0/1 (0/1234 bytes))\n";
  write_board(dir, b);
  const CommandResult r = check_in(dir);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_EQ(terminal_controls_in(r.out), "") << r.out;
  EXPECT_EQ(terminal_controls_in(r.err), "") << r.err;
  // Each is still named.
  for (const char* said : {"is not an FTN address", "is the log of no network",
                           "no mailer is called", "is binkd's log"}) {
    // Output that dropped these findings would hold no control bytes either, so the tests above
    // prove something only if the findings are there.
    EXPECT_NE(r.out.find(said), std::string::npos) << said << "\n" << r.out;
  }
}

TEST(CheckOutput, ShowsWhatARunDoes) {
  TempDir dir;
  TestBoard board;
  // With LF alone the whole file counts as one line, and its last byte is the LF. The expected
  // time is the 16 characters before that byte, so it gains the closing parenthesis and loses the
  // first digit of the year: "026-12-21 02:31)".
  board.files["R.LOG"] = "first 01:00\nPoll ended (2026-12-21 02:31)\n";
  write_board(dir, board);
  // One bulletin exists beforehand and the other does not, so the plan has to show both wordings,
  // "a new file" and "replaces the file there".
  dir.write("netstat.ans", "an old bulletin");
  const CommandResult r = check_in(dir);
  EXPECT_EQ(finding_lines(r.out, "MIRZEL.CFG"),
            std::vector<std::string>{"MIRZEL.CFG:16: warning: \"R.LOG\" ends its lines with LF "
                                     "alone: a run reads it as one line and cuts the time from "
                                     "the end of the whole file"});
  EXPECT_EQ(
      plan_of(r.out),
      std::string("style A: a plain bulletin, then an ANSI one; every log is read once for each\n"
                  "  writes \"netstat.asc\": a new file of 637 bytes\n"
                  "  writes \"netstat.ans\": replaces the file there with 667 bytes\n") +
          kHarborRead +
          "network 2: \"Lakeside Mail\"\n"
          "  log \"R.LOG\", kind \"R\"\n"
          "  line \"first 01:00\\x0aPoll ended (2026-12-21 02:31)\\x0a\"\n"
          "  time \"026-12-21 02:31)\"\n"
          "a run ends normally (status 0)\n");
  // The sizes are the run's.
  ASSERT_EQ(run_in(dir).status, 0);
  // Read after the check, since the run creates both bulletins: a check made later would find
  // netstat.asc there and could not call it new.
  EXPECT_EQ(dir.read("netstat.asc").size(), 637u);
  EXPECT_EQ(dir.read("netstat.ans").size(), 667u);
}

TEST(CheckOutput, ThePlanOfAFailedRunIsWhatTheRunLeaves) {
  TempDir dir;
  TestBoard board;
  // The third network's log is missing as well, but the run stops at the second, so the plan must
  // say "not read" here and not report another failure.
  board.nets.push_back({"Tidewater", "T.LOG", "R"});
  board.files.erase("R.LOG");
  write_board(dir, board);
  const CommandResult r = check_in(dir);
  // The 390 bytes are what the first bulletin holds when the run reaches the second network's log.
  // The waiting run below stops at the same place and has the same figure.
  EXPECT_EQ(plan_of(r.out),
            std::string(
                "style A: a plain bulletin, then an ANSI one; every log is read once for each\n"
                "  writes \"netstat.asc\": a new file, cut short at 390 bytes where the run stops\n"
                "  \"netstat.ans\": not written: the run stops before\n") +
                kHarborRead +
                "network 2: \"Lakeside Mail\"\n"
                "  log \"R.LOG\", kind \"R\"\n"
                "  the run stops here\n"
                "network 3: \"Tidewater\"\n"
                "  log \"T.LOG\", kind \"R\"\n"
                "  not read: the run stops before\n"
                "a run stops: File not found in line No line number in module MIRZEL   at address "
                "0320:0002 (status 1)\n");
  EXPECT_EQ(r.status, 1);
  // What the run leaves: the first bulletin cut short at that size, the
  // second not made.
  const BinaryResult ran = run_in(dir);
  // The run is made for real to confirm the three claims of the plan: the status, the size of the
  // cut bulletin and the absence of the second one.
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(dir.read("netstat.asc").size(), 390u);
  EXPECT_FALSE(dir.exists("netstat.ans"));
}

TEST(CheckOutput, KeepLastGoodSaysTheBulletinsOfAFailedRunStayAsTheyAre) {
  TempDir dir;
  TestBoard board;
  board.files.erase("R.LOG");
  write_board(dir, board);
  dir.write("netstat.asc", "yesterday's bulletin\r\n");
  // The 22 bytes are the old bulletin's own: 20 characters of text and CR LF. The other bulletin
  // was never made, hence "stays missing".
  const std::string bulletins_stay =
      "style A: a plain bulletin, then an ANSI one; every log is read once for each\n"
      "  \"netstat.asc\": stays as it is, 22 bytes (--keep-last-good: the run does not end "
      "normally)\n"
      "  \"netstat.ans\": stays missing (--keep-last-good: the run does not end normally)\n";
  const CommandResult failing = check_in(dir, {"--keep-last-good"});
  EXPECT_EQ(failing.status, 1);
  // Only the start of the plan is compared, up to the first network; how the run stops at the
  // second is covered by the test above.
  EXPECT_TRUE(starts_with(plan_of(failing.out), bulletins_stay + kHarborRead)) << failing.out;
  // The findings are those of a run without the option.
  EXPECT_EQ(finding_lines(failing.out, "MIRZEL.CFG"),
            finding_lines(check_in(dir).out, "MIRZEL.CFG"));
  // What the run leaves: both as they were.
  BinaryOptions o;
  // The options are built by hand because run_in passes no arguments to the run.
  o.dir = dir.path();
  o.args = {"--keep-last-good"};
  EXPECT_EQ(run_binary(o).status, 1);
  EXPECT_EQ(dir.read("netstat.asc"), "yesterday's bulletin\r\n");
  EXPECT_FALSE(dir.exists("netstat.ans"));
  // A good run in that mode writes what a run without it writes.
  dir.write("R.LOG", "Poll ended (2026-12-21 02:31)\r\n");
  // R.LOG is back, so the board is good again. No run comes between the two checks below, so both
  // see the same old netstat.asc and their plans can be compared whole.
  const CommandResult good = check_in(dir, {"--keep-last-good"});
  EXPECT_EQ(good.status, 0) << good.out;
  EXPECT_EQ(plan_of(good.out), plan_of(check_in(dir).out));
}

TEST(CheckOutput, ThePlanOfARunThatWaits) {
  TempDir dir;
  TestBoard board;
  write_board(dir, board);
  // write_board has made R.LOG a regular file, and a FIFO cannot be created under a name that is
  // taken.
  unlink(dir.at("R.LOG").c_str());
  dir.make_fifo("R.LOG");
  // Nobody opens the FIFO for writing, so a plain blocking open would hang; the check has to tell
  // the wait from the kind of file and end by itself.
  const CommandResult r = check_in(dir);
  EXPECT_EQ(
      plan_of(r.out),
      std::string(
          "style A: a plain bulletin, then an ANSI one; every log is read once for each\n"
          "  writes \"netstat.asc\": a new file; the run waits while writing it (390 bytes in "
          "it, should the run be stopped there)\n"
          "  \"netstat.ans\": not written: the run stops before\n") +
          kHarborRead +
          "network 2: \"Lakeside Mail\"\n"
          "  log \"R.LOG\", kind \"R\"\n"
          "  the run waits here\n"
          "a run waits at \"R.LOG\", a FIFO, for a writer; what it does after that depends on "
          "what comes, and is not known here\n");
  EXPECT_EQ(r.status, 1);
}

TEST(CheckOutput, NamesTheDirectoryItWasGiven) {
  TempDir dir;
  TestBoard board;
  board.files.erase("R.LOG");
  write_board(dir, board);
  // The directory goes in as an argument and the working directory is left alone, so the findings
  // must carry the full path, and finding_lines is given that longer prefix.
  const CommandResult r = run_command({check_binary(), dir.path()});
  EXPECT_EQ(finding_lines(r.out, dir.path() + "/MIRZEL.CFG"),
            std::vector<std::string>{dir.path() +
                                     "/MIRZEL.CFG:16: error: File not found: there is no file "
                                     "\"R.LOG\""});
  EXPECT_EQ(r.status, 1);
}

TEST(CheckOutput, SaysWhenPermissionsWereCheckedAsRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "the note is for a check run as root";
  TempDir dir;
  write_board(dir, TestBoard{});
  const std::string note =
      "MIRZEL.CFG: note: checked as root, whom no owner or mode refuses: a run as another user "
      "may be refused where this check was not; check as that user with --user NAME\n";
  const CommandResult as_root = check_in(dir);
  // The note has to come first, ahead of everything else in the output.
  EXPECT_EQ(as_root.out.substr(0, note.size()), note);
  EXPECT_EQ(as_root.status, 0) << "a note alone is no finding";
  // Naming a user silences the note, even when that user is root. For nobody, status 0 also
  // depends on write_board opening the directory to everyone, as the bulletins are created in it.
  for (const char* user : {"nobody", "root"}) {
    const CommandResult asked = check_in(dir, {"--user", user});
    EXPECT_EQ(asked.out.find("checked as root"), std::string::npos) << user << ": " << asked.out;
    EXPECT_EQ(asked.status, 0) << user << ": " << asked.out;
  }
}

TEST(CheckOutput, TheSuggestedFixesConvertAnLfConfiguration) {
  // The sed pattern replaces any CRs at the end of a line, or none, with exactly one, so a line
  // that already ends in CR LF is not given a second CR.
  for (const std::vector<std::string>& fix :
       {std::vector<std::string>{"sed", "-i", "s/\\r*$/\\r/", "MIRZEL.CFG"},
        std::vector<std::string>{"unix2dos", "-q", "MIRZEL.CFG"}}) {
    if (!have_command(fix[0])) continue;  // unix2dos comes with package dos2unix
    TempDir dir;
    TestBoard board;
    board.lf_only = true;
    write_board(dir, board);
    ASSERT_EQ(run_command(fix, in_dir(dir.path())).status, 0) << fix[0];
    const CommandResult r = check_in(dir);
    // Status 0 means the converted file leaves no finding, the LF endings included.
    EXPECT_EQ(r.status, 0) << fix[0] << ": " << r.out;
  }
}

TEST(CheckUsage, ArgumentsAndTheirErrors) {
  struct Row {
    std::vector<std::string> args;
    int status;
    std::string out_start, err;
  };
  const Row rows[] = {
      {{"--version"}, 0, "mirzel-check 1.0\n", ""},
      {{"--help"},
       0,
       "Usage: mirzel-check [--user NAME] [--verbose] [--max-age=DURATION] [--keep-last-good]\n",
       ""},
      {{"--max-age=2"},
       2,
       "",
       "mirzel-check: --max-age takes a number and its unit, s, m, h, d or w, such as 2d or 36h, "
       "not '2' (see mirzel-check --help)\n"},
      {{"--frobnicate"},
       2,
       "",
       "mirzel-check: unknown option --frobnicate (see mirzel-check --help)\n"},
      {{"a", "b"}, 2, "", "mirzel-check: takes one DIRECTORY at most (see mirzel-check --help)\n"},
      {{"/nonexistent/board"},
       2,
       "",
       "mirzel-check: /nonexistent/board: No such file or directory\n"},
      {{"--user"}, 2, "", "mirzel-check: --user needs a value (see mirzel-check --help)\n"},
      {{"--user", "no-such-user-here"}, 2, "", "mirzel-check: no user no-such-user-here\n"},
  };
  for (const Row& row : rows) {
    std::vector<std::string> argv{check_binary()};
    argv.insert(argv.end(), row.args.begin(), row.args.end());
    const CommandResult r = run_command(argv);
    const std::string name = ::testing::PrintToString(row.args);
    EXPECT_EQ(r.status, row.status) << name;
    // Only the start of the output is compared, so long help text may change after its first line.
    // An empty out_start matches any output; the error text below is compared whole.
    EXPECT_EQ(r.out.substr(0, row.out_start.size()), row.out_start) << name;
    EXPECT_EQ(r.err, row.err) << name;
  }
}

TEST(CheckUsage, AnotherUserNeedsRoot) {
  if (!have_command("setpriv")) GTEST_SKIP() << "setpriv is not installed (package util-linux)";
  std::vector<std::string> argv = unprivileged_prefix();
  if (argv.empty()) GTEST_SKIP() << "needs root to drop to another user first";
  // The prefix drops root before the check starts, so the check itself is an ordinary user asking
  // to become root.
  argv.insert(argv.end(), {check_binary(), "--user", "root"});
  const CommandResult r = run_command(argv);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "mirzel-check: --user root needs root: the check cannot become another user\n");
}

TEST(CheckUsage, TheUserIsTakenOnBeforeTheDirectoryIsEntered) {
  if (geteuid() != 0) GTEST_SKIP() << "--user needs root";
  TempDir dir;
  write_board(dir, TestBoard{});
  // Root makes this directory with mode 0700, so nobody cannot enter it. A check that entered
  // first and changed user afterwards would get in as root and not give this error.
  mkdir(dir.at("PRIVATE").c_str(), 0700);
  const CommandResult r = run_command({check_binary(), "--user", "nobody", dir.at("PRIVATE")});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "mirzel-check: " + dir.at("PRIVATE") + ": Permission denied\n");
}

}  // namespace
}  // namespace mirzel::testing
