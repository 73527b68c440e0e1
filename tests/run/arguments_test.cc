// The command line: --help and --version answer without running, any
// other argument is a usage error; none of them touches a file.
#include "run/arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/binary_run.h"

namespace mirzel::testing {
namespace {

constexpr char kBulletin[] = "NETSTAT.TXT";
constexpr char kOldBulletin[] = "yesterday's bulletin\r\n";

TEST(Arguments, EachCaseAnswersAndTouchesNoFile) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  };
  // The err column is compared whole, so this must match the program's message to the byte, final
  // newline included.
  const std::string usage_error =
      "mirzel: takes no arguments but one of --keep-last-good, --help and --version (see mirzel "
      "--help)\n";
  // An option counts only when it stands alone and is spelled in full: a second argument, a
  // shortened name or a trailing "=" gives status 2 and an empty standard output.
  const Case cases[] = {
      {{"--help"}, 0, std::string(kUsageText), ""},
      {{"--version"}, 0, "mirzel 1.0\n", ""},
      {{"--help", "extra"}, 2, "", usage_error},
      {{"--version", "--help"}, 2, "", usage_error},
      {{"-h"}, 2, "", usage_error},
      {{"MIRZEL.CFG"}, 2, "", usage_error},
      {{""}, 2, "", usage_error},
      {{"--keep-last-good", "--keep-last-good"}, 2, "", usage_error},
      {{"--keep-last-good", "--help"}, 2, "", usage_error},
      {{"--keep"}, 2, "", usage_error},
      {{"--keep-last-good="}, 2, "", usage_error},
  };
  for (const Case& c : cases) {
    std::string label = "args:";
    // sh -c sets $0 to the program's path, which run_binary appends.
    std::string command = "exec \"$0\"";
    for (const std::string& a : c.args) {
      label += " '" + a + "'";
      // The quotes keep an empty argument alive: {""} becomes exec "$0" '', one argument, where
      // unquoted it would vanish and the program would run. An argument here must not hold a
      // single quote itself.
      command += " '" + a + "'";
    }
    TempDir dir;
    // Standard error is caught in a directory of its own, so that its file does not show up in
    // dir.list() below.
    TempDir err;
    // A complete board: a run started by mistake would replace the old bulletin, and the
    // comparison below would show it.
    dir.write("MIRZEL.CFG", config_bytes("Top", "Bottom", "I", kBulletin, "", {}));
    dir.write(kBulletin, kOldBulletin);
    BinaryOptions o;
    o.dir = dir.path();
    o.prefix = {"sh", "-c", command + " 2>" + err.at("stderr")};
    const BinaryResult r = run_binary(o);
    ASSERT_FALSE(r.timed_out) << label;
    EXPECT_EQ(r.signal, 0) << label;
    EXPECT_EQ(r.status, c.status) << label;
    EXPECT_EQ(r.out, c.out) << label;
    EXPECT_EQ(err.read("stderr"), c.err) << label;
    EXPECT_EQ(dir.read(kBulletin), kOldBulletin) << label;
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"MIRZEL.CFG", kBulletin})) << label;
  }
}

TEST(Arguments, OnlyTheBareCommandAndKeepLastGoodRun) {
  // These arrays have no null pointer at the end, as main's argv has, so parse_arguments must go
  // by the count alone.
  const char* none[] = {"mirzel"};
  const char* keep[] = {"mirzel", "--keep-last-good"};
  const char* help[] = {"mirzel", "--help"};
  const char* version[] = {"mirzel", "--version"};
  const char* two[] = {"mirzel", "--help", "--help"};
  // Begins with a whole option, so comparing only the first six characters would wrongly accept
  // it.
  const char* other[] = {"mirzel", "--helpx"};
  EXPECT_EQ(parse_arguments(1, none), ArgumentAction::kRun);
  EXPECT_EQ(parse_arguments(0, none), ArgumentAction::kRun);  // no program name at all
  EXPECT_EQ(parse_arguments(2, keep), ArgumentAction::kRunKeepingLastGood);
  EXPECT_EQ(parse_arguments(2, help), ArgumentAction::kHelp);
  EXPECT_EQ(parse_arguments(2, version), ArgumentAction::kVersion);
  EXPECT_EQ(parse_arguments(3, two), ArgumentAction::kUsageError);
  EXPECT_EQ(parse_arguments(2, other), ArgumentAction::kUsageError);
}

}  // namespace
}  // namespace mirzel::testing
