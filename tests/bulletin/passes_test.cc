// The bulletin passes on the fake host: centring, the layout of a file, the
// two files of style A, and what a bulletin keeps when a run stops.
#include "bulletin/passes.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/run.h"
#include "support/expected_bytes.h"
#include "support/fake_host.h"

namespace mirzel {
namespace {

namespace ex = testing::expected;
using testing::FakeHost;
using testing::Fault;
using testing::HostOp;

// Runs the whole program on a fake host and compares the bulletins it leaves byte for byte, after
// a direct check of center_line. TwoNets lays out a configuration and two logs; a test adds its
// faults or directories before run(), then reads the host's files, console text and counts of
// opens. Expected bytes come from the ex helpers, or from golden files. For a run that stops, the
// tests look at how much of the bulletin is on disk and what was echoed before the report.
TEST(Passes, CenterLinePadsToColumn39) {
  struct CentreCase {
    std::size_t length;
    std::size_t pad;
    std::size_t line_length;
  };
  // The pad is 38 less half the length, rounded down: 3 bytes give 38 - 1 = 37 and a line of 40.
  // For 76 and 77 the half is 38, so the pad is 0 and the text starts at the left edge.
  const CentreCase cases[] = {
      {0, 38, 38},  {1, 38, 39},  {2, 37, 39}, {3, 37, 40},
      {16, 30, 46}, {24, 26, 50}, {76, 0, 76}, {77, 0, 77},
  };
  for (const CentreCase& c : cases) {
    // Control bytes and colour codes count like any other byte.
    std::string text;
    // The literal has six bytes before its closing NUL, so i % 6 reaches each of them but not the
    // NUL.
    for (std::size_t i = 0; i < c.length; ++i) text.push_back("@X1F\x1b\t"[i % 6]);
    const std::optional<std::size_t> pad = center_line(text);
    ASSERT_TRUE(pad.has_value()) << "length " << c.length;
    EXPECT_EQ(*pad, c.pad) << "length " << c.length;
    EXPECT_EQ(*pad + text.size(), c.line_length) << "length " << c.length;
  }
  // Half of 78 is 39, more than the 38 there is to give. The result is then an empty optional,
  // which callers must tell apart from a pad of 0.
  for (const std::size_t length : {78u, 79u, 300u}) {
    EXPECT_FALSE(center_line(std::string(length, 'n')).has_value()) << "length " << length;
  }
}

const std::string kLogOne = "Mail run complete Mon Mar 14 02:15:07 1994\r\n";
// The empty first line is skipped without an echo, so kEchoes has one line for each log.
const std::string kLogTwo = "\r\nPoll ended (1994-03-14 02:15)\r\n";
// The centred lines of the two networks below, spelled out.
const ex::NetLines kHarbor{ex::sp(33) + "Harbor Net", ex::sp(26) + "Mon Mar 14 02:15:07 1994"};
// 13 bytes give a pad of 38 - 6 = 32, and the 16 bytes of the time give 38 - 8 = 30.
const ex::NetLines kLake{ex::sp(32) + "Lakeside Mail", ex::sp(30) + "1994-03-14 02:15"};
const std::string kEchoes =
    "Mail run complete Mon Mar 14 02:15:07 1994\r\nPoll ended (1994-03-14 02:15)\r\n";

// A run on the fake host with the two networks above.
struct TwoNets {
  FakeHost host;
  // The golden files hold what these default texts, and the names and logs below, produce; change
  // one and the golden files no longer match. The colour code in the top text and the ESC sequence
  // in the bottom one show that both are copied unchanged.
  explicit TwoNets(const std::string& style, const std::string& path1 = "OUT.TXT",
                   const std::string& path2 = "OUT.ANS", const std::string& top = "Top @X0Etext",
                   const std::string& bottom = "\x1b[1mbottom") {
    host.put_file("MIRZEL.CFG", testing::config_bytes(top, bottom, style, path1, path2,
                                                      {{"Harbor Net", "LOGS\\HARBOR.LOG", "P"},
                                                       {"Lakeside Mail", "LOGS\\LAKE.LOG", "r"}}));
    host.put_file("LOGS/HARBOR.LOG", kLogOne);
    host.put_file("LOGS/LAKE.LOG", kLogTwo);
  }
  ExitOutcome run() { return exit_outcome(run_program(host)); }
  std::string after_banner() const { return ex::after_banner(host.console); }
};

// The whole bulletin of each style, byte for byte as its golden file holds
// it: a change of the frames or the layout shows as a change of those files.
TEST(Passes, EachStyleWritesItsGoldenBulletin) {
  for (const Style style : {Style::kX, Style::kI}) {
    // Checked first, so that a missing golden file is reported as such and not as a wrong
    // bulletin.
    ASSERT_FALSE(ex::golden(style).empty())
        << "no golden file for style " << static_cast<int>(style);
  }
  TwoNets x("X");
  ASSERT_EQ(x.run().status, 0);
  EXPECT_EQ(x.host.file("OUT.TXT"), ex::golden(Style::kX));
  TwoNets i("I");
  ASSERT_EQ(i.run().status, 0);
  EXPECT_EQ(i.host.file("OUT.TXT"), ex::golden(Style::kI));
  TwoNets a("A");
  ASSERT_EQ(a.run().status, 0);
  // Style A's first pass must give the same bytes as style I.
  EXPECT_EQ(a.host.file("OUT.TXT"), ex::golden(Style::kI));
  ASSERT_FALSE(ex::golden(Style::kA).empty()) << "no golden file for style A";
  EXPECT_EQ(a.host.file("OUT.ANS"), ex::golden(Style::kA));
}

// The case of the style letter makes no difference. The second path is OUT.ANS here too, so the
// list of files opened for writing shows that a one-pass style leaves it alone.
TEST(Passes, OnePassStylesWriteOneFileLineByLine) {
  struct StyleCase {
    std::string letter;
    Style style;
  };
  const StyleCase cases[] = {{"I", Style::kI}, {"x", Style::kX}, {"X", Style::kX}};
  for (const StyleCase& c : cases) {
    TwoNets run(c.letter);
    EXPECT_EQ(run.run().status, 0) << c.letter;
    EXPECT_EQ(run.host.file("OUT.TXT"),
              ex::bulletin(c.style, "Top @X0Etext", "\x1b[1mbottom", {kHarbor, kLake}))
        << c.letter;
    EXPECT_EQ(run.after_banner(), kEchoes) << c.letter;
    EXPECT_EQ(run.host.opened_for_writing, std::vector<std::string>{"OUT.TXT"}) << c.letter;
    EXPECT_EQ(run.host.open_handles(), 0u) << c.letter;
  }
}

// These second paths are empty, malformed or in a directory that was never made. Status 0 shows
// that they are not even checked in advance.
TEST(Passes, OnePassStylesNeverLookAtTheSecondPath) {
  for (const std::string letter : {"X", "i"}) {
    for (const std::string path2 : {"", "bad*name", "NO\\SUCH\\DIR\\X"}) {
      TwoNets run(letter, "OUT.TXT", path2);
      EXPECT_EQ(run.run().status, 0) << letter << " with \"" << path2 << "\"";
      EXPECT_EQ(run.host.opened_for_writing, std::vector<std::string>{"OUT.TXT"})
          << letter << " with \"" << path2 << "\"";
    }
  }
}

TEST(Passes, StyleAWritesPlainThenAnsiAndEchoesEveryLogTwice) {
  for (const std::string letter : {"A", "a"}) {
    TwoNets run(letter);
    EXPECT_EQ(run.run().status, 0) << letter;
    EXPECT_EQ(run.host.opened_for_writing, (std::vector<std::string>{"OUT.TXT", "OUT.ANS"}))
        << letter;
    // Top and bottom texts go into both files unchanged, colour codes and all.
    EXPECT_EQ(run.host.file("OUT.TXT"),
              ex::bulletin(Style::kI, "Top @X0Etext", "\x1b[1mbottom", {kHarbor, kLake}))
        << letter;
    EXPECT_EQ(run.host.file("OUT.ANS"),
              ex::bulletin(Style::kA, "Top @X0Etext", "\x1b[1mbottom", {kHarbor, kLake}))
        << letter;
    EXPECT_EQ(run.after_banner(), kEchoes + kEchoes) << letter;
    // One open for the configuration and two logs in each of two passes: 1 + 2 * 2 = 5. The second
    // pass reads the logs again and does not reuse the first pass's lines.
    EXPECT_EQ(run.host.count(HostOp::kOpenRead), 5u) << letter;
  }
}

// A network's name line is written before its log is opened, so the second file ends with Harbor
// Net's name and no time, while the first file is not affected.
TEST(Passes, FailureInTheSecondPassLeavesThePlainFileComplete) {
  TwoNets run("A");
  // The fourth open is the harbour log's in the second pass (after the
  // configuration file and both logs of the first).
  run.host.faults.push_back({HostOp::kOpenRead, 4, "", ENOENT});
  EXPECT_EQ(run.run().status, 1);
  EXPECT_EQ(run.host.file("OUT.TXT"),
            ex::bulletin(Style::kI, "Top @X0Etext", "\x1b[1mbottom", {kHarbor, kLake}));
  EXPECT_EQ(run.host.file("OUT.ANS"),
            ex::cut_after_name(Style::kA, "Top @X0Etext", {}, kHarbor.name_line));
  const std::string rest = run.after_banner();
  // The echoes appear once only, because the second pass fails before it has a line to echo.
  EXPECT_TRUE(rest.starts_with(kEchoes)) << rest;
  EXPECT_TRUE(ex::is_report(rest.substr(kEchoes.size()), "File not found")) << rest;
  EXPECT_EQ(run.host.open_handles(), 0u);
}

// The second pass replaces the file from its start and does not add to it, so nothing of the plain
// bulletin is left.
TEST(Passes, StyleAWithEqualPathsLeavesOnlyTheAnsiBulletin) {
  TwoNets run("A", "OUT.TXT", "OUT.TXT");
  EXPECT_EQ(run.run().status, 0);
  EXPECT_EQ(run.host.file("OUT.TXT"),
            ex::bulletin(Style::kA, "Top @X0Etext", "\x1b[1mbottom", {kHarbor, kLake}));
}

// The second path is first tried when its own pass begins, so a bad one ends the run with status 1
// but costs nothing of the first bulletin.
TEST(Passes, SecondBulletinNotCreatedLeavesThePlainOneComplete) {
  struct SecondCase {
    const char* what;
    std::string path2;
    const char* message;
  };
  const SecondCase cases[] = {
      {"an empty second path", "", "Bad file name or number"},
      {"a directory as the second path", "SUB", "Path/File access error"},
  };
  for (const SecondCase& c : cases) {
    TwoNets run("A", "OUT.TXT", c.path2);
    run.host.put_directory("SUB");
    EXPECT_EQ(run.run().status, 1) << c.what;
    EXPECT_EQ(run.host.file("OUT.TXT"),
              ex::bulletin(Style::kI, "Top @X0Etext", "\x1b[1mbottom", {kHarbor, kLake}))
        << c.what;
    EXPECT_EQ(run.host.opened_for_writing, std::vector<std::string>{"OUT.TXT"}) << c.what;
    // The second pass stops at its open, before any log is read again.
    const std::string rest = run.after_banner();
    EXPECT_TRUE(rest.starts_with(kEchoes)) << c.what << ": " << rest;
    EXPECT_TRUE(ex::is_report(rest.substr(kEchoes.size()), c.message)) << c.what << ": " << rest;
    EXPECT_EQ(run.host.count(HostOp::kOpenRead), 3u) << c.what;
    EXPECT_EQ(run.host.open_handles(), 0u) << c.what;
  }
}

// The order for each network is spacer line, name, log, time. A 78-byte name has no pad, so the
// run stops with the spacer written and that network's log not yet opened. The first network's
// lines stay in the file.
TEST(Passes, NameOf78BytesStopsAfterItsSpacerLine) {
  FakeHost host;
  const std::string long_name(78, 'N');
  host.put_file("MIRZEL.CFG", testing::config_bytes(
                                  "top", "bottom", "I", "OUT.TXT", "",
                                  {{"Harbor Net", "ONE.LOG", "P"}, {long_name, "TWO.LOG", "P"}}));
  host.put_file("ONE.LOG", kLogOne);
  host.put_file("TWO.LOG", "never read\r\n");
  EXPECT_EQ(exit_outcome(run_program(host)).status, 1);
  const std::string head =
      "top" + ex::kCrLf + ex::header(Style::kI) + ex::kCrLf + ex::kSubTitle + ex::kCrLf;
  EXPECT_EQ(host.file("OUT.TXT"), head + " \r\n" + kHarbor.name_line + ex::kCrLf +
                                      kHarbor.time_line + ex::kCrLf + " \r\n");
  ASSERT_TRUE(ex::starts_with_banner(host.console));
  const std::string rest = host.console.substr(ex::kBannerBytes);
  const std::string echo = "Mail run complete Mon Mar 14 02:15:07 1994\r\n";
  EXPECT_TRUE(rest.starts_with(echo)) << rest;
  EXPECT_TRUE(ex::is_report(rest.substr(echo.size()), "Illegal function call")) << rest;
  EXPECT_EQ(host.count(HostOp::kOpenRead), 2u);  // MIRZEL.CFG and ONE.LOG
}

// 77 bytes is the longest name that can be centred: 77 / 2 is 38, which leaves a pad of 0. The log
// line is shorter than kind R's 17 bytes, so it keeps its bracket, and its 6 bytes get a pad of 38
// - 3 = 35.
TEST(Passes, NameOf77BytesIsWrittenWithNoPad) {
  FakeHost host;
  const std::string name(77, 'N');
  host.put_file("MIRZEL.CFG",
                testing::config_bytes("", "", "I", "OUT.TXT", "", {{name, "L", "R"}}));
  host.put_file("L", "02:15)\r\n");
  EXPECT_EQ(exit_outcome(run_program(host)).status, 0);
  EXPECT_EQ(host.file("OUT.TXT"), ex::bulletin(Style::kI, "", "", {{name, ex::sp(35) + "02:15)"}}));
}

// The third entry's log is readable, but the run stops at the second, so neither the third name
// nor the bottom text is written. The lines made before the failure still reach the file.
TEST(Passes, MissingLogStopsAfterItsEntrysNameLine) {
  struct StyleCase {
    std::string letter;
    Style style;
  };
  const StyleCase cases[] = {{"X", Style::kX}, {"I", Style::kI}};
  for (const StyleCase& c : cases) {
    FakeHost host;
    host.put_file("MIRZEL.CFG", testing::config_bytes("top", "bottom", c.letter, "OUT.TXT", "",
                                                      {{"Harbor Net", "ONE.LOG", "P"},
                                                       {"Lakeside Mail", "GONE.LOG", "R"},
                                                       {"Third", "ONE.LOG", "P"}}));
    host.put_file("ONE.LOG", kLogOne);
    EXPECT_EQ(exit_outcome(run_program(host)).status, 1) << c.letter;
    EXPECT_EQ(host.file("OUT.TXT"), ex::cut_after_name(c.style, "top", {kHarbor}, kLake.name_line))
        << c.letter;
    ASSERT_TRUE(ex::starts_with_banner(host.console)) << c.letter;
    const std::string rest = host.console.substr(ex::kBannerBytes);
    const std::string echo = "Mail run complete Mon Mar 14 02:15:07 1994\r\n";
    EXPECT_TRUE(rest.starts_with(echo)) << c.letter << ": " << rest;
    EXPECT_TRUE(ex::is_report(rest.substr(echo.size()), "File not found"))
        << c.letter << ": " << rest;
    EXPECT_EQ(host.open_handles(), 0u) << c.letter;
  }
}

// The bulletin's bytes go to the host only after both logs are read: even when no byte is taken,
// both echoes stand on the console ahead of the report. The file then holds the start of the good
// bulletin, up to what the disk took.
TEST(Passes, FailedWritesKeepWhatTheDiskTook) {
  struct WriteCase {
    const char* what;
    Fault fault;
    std::size_t kept;
    const char* message;
  };
  // A write that takes only 100 bytes and gives no errno is reported as Disk full, just as ENOSPC
  // is.
  const WriteCase cases[] = {
      {"short write", {HostOp::kWrite, 0, "OUT.TXT", 0, 100}, 100, "Disk full"},
      {"full disk", {HostOp::kWrite, 0, "OUT.TXT", ENOSPC, 0}, 0, "Disk full"},
      {"device fault", {HostOp::kWrite, 0, "OUT.TXT", EIO, 7}, 7, "Device fault"},
  };
  const std::string good =
      ex::bulletin(Style::kI, "Top @X0Etext", "\x1b[1mbottom", {kHarbor, kLake});
  for (const WriteCase& c : cases) {
    TwoNets run("I");
    run.host.faults.push_back(c.fault);
    EXPECT_EQ(run.run().status, 1) << c.what;
    EXPECT_EQ(run.host.file("OUT.TXT"), good.substr(0, c.kept)) << c.what;
    const std::string rest = run.after_banner();
    EXPECT_TRUE(rest.starts_with(kEchoes)) << c.what << ": " << rest;
    EXPECT_TRUE(ex::is_report(rest.substr(kEchoes.size()), c.message)) << c.what << ": " << rest;
    EXPECT_EQ(run.host.open_handles(), 0u) << c.what;
  }
}

TEST(Passes, BulletinCreateFailuresLeaveNoFile) {
  struct CreateCase {
    const char* what;
    std::string path;
    int error;
    const char* message;
  };
  // A row with an errno has it raised by the host's create call; a row with 0 needs no fault, as
  // the path alone is refused. ENOENT gives Path not found here, whereas for a log it gives File
  // not found.
  const CreateCase cases[] = {
      {"refused", "OUT.TXT", EACCES, "Path/File access error"},
      {"a directory", "OUT.TXT", EISDIR, "Path/File access error"},
      {"read-only file system", "OUT.TXT", EROFS, "Permission denied"},
      {"missing directory", "NO/OUT.TXT", ENOENT, "Path not found"},
      {"bad name", "OUT+.TXT", 0, "Bad file name"},
      {"empty path", "", 0, "Bad file name or number"},
  };
  for (const CreateCase& c : cases) {
    TwoNets run("I", c.path);
    if (c.error != 0) run.host.faults.push_back({HostOp::kCreate, 0, "", c.error});
    EXPECT_EQ(run.run().status, 1) << c.what;
    EXPECT_TRUE(run.host.opened_for_writing.empty()) << c.what;
    EXPECT_TRUE(ex::is_report(run.after_banner(), c.message))
        << c.what << ": " << run.after_banner();
    // The logs are read only once the bulletin is open.
    EXPECT_EQ(run.host.count(HostOp::kOpenRead), 1u) << c.what;
  }
}

}  // namespace
}  // namespace mirzel
