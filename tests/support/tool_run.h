// Running the sysop tools and other commands from tests: a bounded run with
// its arguments, environment, working directory and standard input given,
// standard output and standard error captured, the process always reaped.
#ifndef MIRZEL_TESTS_SUPPORT_TOOL_RUN_H_
#define MIRZEL_TESTS_SUPPORT_TOOL_RUN_H_

#include <string>
#include <vector>

namespace mirzel::testing {

struct CommandResult {
  int status = -1;  // exit status, when the process exited
  int signal = 0;   // the signal that ended it, when one did
  bool timed_out = false;
  long max_rss_kb = 0;  // the most memory it held at once (its peak resident set)
  std::string out;
  std::string err;
};

struct CommandOptions {
  std::string dir;               // working directory; empty: the test's
  std::string input;             // standard input's bytes
  std::vector<std::string> env;  // NAME=VALUE added to the environment
  int timeout_ms = 20000;        // then the process is killed
};

// Options that only name the working directory.
inline CommandOptions in_dir(const std::string& dir) {
  CommandOptions options;
  options.dir = dir;
  return options;
}

// Runs argv[0] (looked up in PATH) with `argv`; bounded by the timeout.
CommandResult run_command(const std::vector<std::string>& argv, const CommandOptions& options = {});

// The built tools (or the one MIRZEL_TEST_CHECK_BINARY,
// MIRZEL_TEST_VIEW_BINARY or MIRZEL_TEST_STAMP_BINARY names).
std::string check_binary();
std::string view_binary();
std::string stamp_binary();

// True when `name` is a command found in PATH.
bool have_command(const std::string& name);

// True when this test can run a command as nobody (kAsNobody): it is
// root, and setpriv is there.
bool can_drop_to_nobody();

// The command prefix that runs a program as the unprivileged user nobody;
// empty when this test already is unprivileged.
std::vector<std::string> unprivileged_prefix();

// The name of the user unprivileged_prefix() runs a program as, as the
// tools name it.
std::string unprivileged_name();

}  // namespace mirzel::testing

#endif  // MIRZEL_TESTS_SUPPORT_TOOL_RUN_H_
