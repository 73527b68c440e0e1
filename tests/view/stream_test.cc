// Inputs without end: mirzel-view reads /dev/zero and random bytes in
// memory that does not grow, and SIGTERM ends it at any moment, leaving no
// temporary file behind and the old output in place.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/tool_run.h"
#include "view/view_support.h"

namespace mirzel::testing {
namespace {

// Far below what holding the input would take, far above the program's
// own few megabytes.
constexpr long kMemoryBoundKb = 16 * 1024;

TEST(ViewStream, EndlessInputEndsBySigtermAtAnyMoment) {
  TempDir dir;
  dir.write("page.html", "old");
  struct Case {
    std::vector<std::string> args;
    std::string input;
  };
  const Case cases[] = {
      {{"/dev/zero"}, "/dev/null"},
      {{"--color=always"}, "/dev/zero"},
      {{"--to=html", "/dev/zero"}, "/dev/null"},
      {{"--to=pipe", "-"}, "/dev/zero"},
      {{"--to=html", "-o", dir.at("page.html"), "/dev/urandom"}, "/dev/null"},
      {{"--color=always", "/dev/urandom"}, "/dev/null"},
  };
  for (const Case& c : cases) {
    for (const int delay_ms : {0, 1, 5, 30, 150}) {
      const std::string what =
          ::testing::PrintToString(c.args) + " after " + std::to_string(delay_ms) + " ms";
      const int pid = start_view(c.args, c.input, "/dev/null");
      ASSERT_GT(pid, 0);
      EXPECT_TRUE(wait_exec(pid, 10000)) << what;
      usleep(static_cast<useconds_t>(delay_ms) * 1000);
      const long peak = peak_memory_kb(pid);
      kill(pid, SIGTERM);
      const ViewEnd end = wait_view(pid, 10000);
      EXPECT_FALSE(end.timed_out) << what;
      EXPECT_EQ(end.signal, SIGTERM) << what;
      EXPECT_GT(peak, 0) << what;
      EXPECT_LT(peak, kMemoryBoundKb) << what;
    }
  }
  EXPECT_EQ(dir.read("page.html"), "old");
  EXPECT_EQ(dir.list(), std::vector<std::string>{"page.html"});
}

// With SIGPIPE ignored, a reader that has gone ends the run with an error
// instead of leaving it to read an endless input for nothing.
TEST(ViewStream, AnOutputThatFailsEndsTheRun) {
  CommandOptions options;
  options.timeout_ms = 10000;
  const CommandResult r = run_command(
      {"sh", "-c",
       "trap '' PIPE; \"$0\" --color=always /dev/urandom | head -c 100 >/dev/null; wait",
       view_binary()},
      options);
  EXPECT_FALSE(r.timed_out);
  // Random bytes hold control strings that a line end cuts short: their
  // warnings come first.
  EXPECT_TRUE(ends_with(r.err, "mirzel-view: standard output: Broken pipe\n")) << r.err;
}

}  // namespace
}  // namespace mirzel::testing
