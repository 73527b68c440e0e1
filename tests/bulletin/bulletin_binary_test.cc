// The real binary writing bulletins: whole files to the byte, the screen
// an invalid style letter leaves on a real terminal, and bulletin paths the
// real file system refuses. What the passes write and how they stop is
// checked in-process (passes_test, frames_test).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/binary_run.h"
#include "support/expected_bytes.h"

namespace mirzel {
namespace {

namespace ex = testing::expected;
using testing::BinaryOptions;
using testing::BinaryResult;
using testing::PtyRun;
using testing::TempDir;

BinaryResult run_in(const TempDir& dir) {
  BinaryOptions o;
  o.dir = dir.path();
  return testing::run_binary(o);
}

TEST(BulletinBinary, NoNetworksGivesTheFramesAlone) {
  struct StyleCase {
    std::string letter;
    std::vector<Style> files;  // TXT then ANS
    std::vector<std::size_t> sizes;
  };
  const StyleCase cases[] = {
      {"I", {Style::kI}, {429}},
      {"i", {Style::kI}, {429}},
      {"X", {Style::kX}, {489}},
      {"x", {Style::kX}, {489}},
      {"A", {Style::kI, Style::kA}, {429, 459}},
      {"a", {Style::kI, Style::kA}, {429, 459}},
  };
  const std::string names[] = {"NETSTAT.TXT", "NETSTAT.ANS"};
  for (const StyleCase& c : cases) {
    TempDir dir;
    dir.write("MIRZEL.CFG", testing::config_bytes("", "", c.letter, "NETSTAT.TXT", "NETSTAT.ANS"));
    const BinaryResult r = run_in(dir);
    EXPECT_EQ(r.status, 0) << c.letter;
    // Nothing but the banner: no log is read, nothing is echoed.
    EXPECT_EQ(r.out.size(), ex::kBannerBytes) << c.letter << ": " << r.out;
    EXPECT_TRUE(ex::starts_with_banner(r.out)) << c.letter << ": " << r.out;
    std::vector<std::string> listing = {"MIRZEL.CFG", "NETSTAT.TXT"};
    if (c.files.size() == 2) listing.insert(listing.begin() + 1, "NETSTAT.ANS");
    EXPECT_EQ(dir.list(), listing) << c.letter;
    for (std::size_t i = 0; i < c.files.size(); ++i) {
      const std::string bytes = dir.read(names[i]);
      EXPECT_EQ(bytes.size(), c.sizes[i]) << c.letter << " " << names[i];
      // The header line, the sub-title, the footer line with its own row
      // separator before the line end, the empty bottom line.
      EXPECT_EQ(bytes, ex::bulletin(c.files[i], "", "")) << c.letter << " " << names[i];
    }
  }
}

TEST(BulletinBinary, OneNetworkInStyleIIs524Bytes) {
  TempDir dir;
  dir.write("MIRZEL.CFG",
            testing::config_bytes("", "", "I", "NETSTAT.TXT", "", {{"Harbour", "H.LOG", "R"}}));
  dir.write("H.LOG", "\r\nPoll ended (1994-03-14 02:15)\r\nlater line\r\n");
  const BinaryResult r = run_in(dir);
  EXPECT_EQ(r.status, 0);
  const std::string bytes = dir.read("NETSTAT.TXT");
  EXPECT_EQ(bytes.size(), 524u);
  EXPECT_EQ(bytes, ex::bulletin(Style::kI, "", "",
                                {{ex::sp(35) + "Harbour", ex::sp(30) + "1994-03-14 02:15"}}));
  // A complete run shows the banner and the echoed log line, nothing else.
  EXPECT_EQ(ex::after_banner(r.out), "Poll ended (1994-03-14 02:15)\r\n");
}

TEST(BulletinBinary, InvalidLetterClearsTheScreenBeforeItsMessage) {
  TempDir dir;
  dir.write("MIRZEL.CFG", testing::config_bytes("top", "bottom", "Z", "NETSTAT.TXT", ""));
  dir.write("NETSTAT.TXT", "old bulletin\r\n");
  PtyRun pty(dir.path());
  const BinaryResult r = pty.finish();
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 1);
  const std::string clear = ex::esc("[H") + ex::esc("[2J");
  const std::string& screen = pty.screen();
  const std::size_t first = screen.find(clear);
  const std::size_t last = screen.rfind(clear);
  ASSERT_NE(first, std::string::npos) << screen;
  EXPECT_NE(first, last) << "one clear for the banner, one before the message: " << screen;
  // The message is the only thing after the second clear: no key prompt.
  EXPECT_EQ(screen.substr(last + clear.size()), "Invalid entry in line 6 of MIRZEL.CFG\r\n");
  // The bulletin already there is left as it was, and nothing is created.
  EXPECT_EQ(dir.read("NETSTAT.TXT"), "old bulletin\r\n");
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"MIRZEL.CFG", "NETSTAT.TXT"}));
}

TEST(BulletinBinary, BulletinPathFailures) {
  struct PathCase {
    const char* what;
    std::string path;
    const char* message;
  };
  const PathCase cases[] = {
      {"a full disk", "/dev/full", "Disk full"},
      {"a directory", "SUB", "Path/File access error"},
      {"a missing directory", "NONE/OUT.TXT", "Path not found"},
  };
  for (const PathCase& c : cases) {
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.at("SUB").c_str(), 0755), 0);
    dir.write("MIRZEL.CFG", testing::config_bytes("", "", "X", c.path, ""));
    const BinaryResult r = run_in(dir);
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_TRUE(ex::is_report(ex::after_banner(r.out), c.message)) << c.what << ": " << r.out;
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"MIRZEL.CFG", "SUB"})) << c.what;
  }
}

}  // namespace
}  // namespace mirzel
