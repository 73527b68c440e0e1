// mirzel-check: checks a board directory the way a run started there
// would meet it, and writes nothing.
#include <time.h>

#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "check/check.h"
#include "check/check_process.h"
#include "check/posix_board.h"
#include "check/watch.h"
#include "cli/command_line.h"
#include "cli/tool_main.h"
#include "host/console_text.h"
#include "input/config.h"
#include "os/users.h"
#include "stamp/stamps_conf.h"

namespace {

// Turns the command line into check options, has the board checked through a PosixBoard and prints
// the result. Control passes from main through run_tool to run_check, which measures the limits
// and prepares the process before check_main parses the options. check_main then takes on the
// user, enters the directory and only then looks at the board, so the permissions and relative
// names met are those of that user in that place. Usage errors, and failures other than a lack of
// memory, are told as errors and give kUsageStatus; otherwise the result sets the exit status.
constexpr char kUsage[] =
    "Usage: mirzel-check [--user NAME] [--verbose] [--max-age=DURATION] [--keep-last-good]\n"
    "                    [DIRECTORY]\n"
    "Checks the board directory DIRECTORY (default: the current one) the way a run of\n"
    "mirzel started there would meet it, and writes nothing: a whole run is played out\n"
    "with its bulletins in memory, under this process's limits, and what it meets and\n"
    "leaves is told.\n"
    "\n"
    "Findings come first, one a line, as FILE:LINE: error|warning|note: TEXT; then what\n"
    "a run would do: the style, each bulletin and what the run leaves of it, for every\n"
    "network its log, the line read there and the time cut from it, and how it ends.\n"
    "\n"
    "  -u, --user NAME  check as the user NAME with all its groups, as a service with\n"
    "                   User=NAME runs (root only)\n"
    "  -v, --verbose    also note logs with more than one non-empty line\n"
    "      --max-age=DURATION\n"
    "                   warn of every network whose time is older than DURATION (such\n"
    "                   as 2d or 36h; s, m, h, d, w) or more than a day ahead of now\n"
    "      --keep-last-good\n"
    "                   play a run of mirzel --keep-last-good: a run that does not end\n"
    "                   normally leaves every bulletin as it is\n"
    "      --help       show this help and exit\n"
    "      --version    show the version and exit\n"
    "\n"
    "Exit status: 0 when nothing was found (notes aside), 1 when an error or a\n"
    "warning was, 2 on a usage error, a DIRECTORY that cannot be entered, a user\n"
    "that cannot be taken on, or too little memory for the check.\n";

constexpr int kUser = 'u';
constexpr int kVerbose = 'v';
// Options with a short form use its letter as their key; these two have none, and their keys lie
// above any byte value, so they cannot equal a letter.
constexpr int kMaxAge = 0x2001;
constexpr int kKeepLastGood = 0x2002;

const mirzel::cli::Program kProgram{"mirzel-check", kUsage};

int check_main(int argc, char** argv, const mirzel::RunLimits& limits) {
  namespace cli = mirzel::cli;
  const cli::Option options[] = {{"user", kUser, cli::Value::kRequired},
                                 {"verbose", kVerbose, cli::Value::kNone},
                                 {"max-age", kMaxAge, cli::Value::kRequired},
                                 {"keep-last-good", kKeepLastGood, cli::Value::kNone}};
  const cli::Parsed parsed = cli::parse(kProgram, argc, argv, options);
  // A status set by the parser ends the program here, before any option takes effect.
  if (parsed.exit_status) return *parsed.exit_status;
  if (parsed.operands.size() > 1) return cli::usage_error(kProgram, "takes one DIRECTORY at most");

  mirzel::CheckOptions check;
  check.limits = limits;
  bool user_given = false;
  // Options take effect in the order given, so the last of several --max-age values counts.
  for (const cli::Given& given : parsed.options) {
    if (given.key == kVerbose) check.verbose = true;
    if (given.key == kKeepLastGood) check.keep_last_good = true;
    if (given.key == kMaxAge) {
      check.max_age = mirzel::parse_duration(*given.value);
      // The duration is kept as typed beside its parsed value.
      check.max_age_text = *given.value;
      if (!check.max_age) {
        return cli::usage_error(kProgram,
                                "--max-age takes a number and its unit, s, m, h, d or "
                                "w, such as 2d or 36h, not '" +
                                    *given.value + "'");
      }
    }
    if (given.key != kUser) continue;
    // The user first, as a unit's User= is taken on before anything is
    // opened; the directory is then entered as that user.
    if (const std::string error = mirzel::become_user(*given.value); !error.empty()) {
      cli::print_error(kProgram, error);
      return cli::kUsageStatus;
    }
    user_given = true;
  }
  // The time is taken once, so the whole check measures ages against one moment.
  check.now = static_cast<std::int64_t>(::time(nullptr));
  // Both of these ask about the process as it is after become_user, so they must stay below the
  // loop. The name is the one findings give when a file cannot be read.
  check.user = mirzel::effective_user_name();
  // Root counts as unasked only when --user was not given, so --user root does not set this.
  check.root_unasked = mirzel::running_as_root() && !user_given;

  if (!parsed.operands.empty()) {
    const std::string& directory = parsed.operands.front();
    // An empty operand fails here, as chdir takes no empty path, so directory.back() below always
    // has a byte to look at.
    if (const int error = mirzel::change_directory(directory); error != 0) {
      cli::print_error(kProgram, directory + ": " + cli::error_words(error));
      return cli::kUsageStatus;
    }
    // "board" and "board/" both give the prefix "board/". The prefixed names let findings show
    // paths as seen from where the command was started, while files are opened relative to the
    // directory just entered.
    const std::string in = directory + (directory.back() == '/' ? "" : "/");
    check.config = in + mirzel::kConfigName;
    check.stamps_conf = in + mirzel::kStampsConfName;
    check.directory = directory;
  }
  mirzel::PosixBoard files;
  const mirzel::CheckResult result = mirzel::check_board(files, check);
  // The findings quote the board's names and files, and the directory
  // given: a terminal shows each control in them spelled out.
  const std::string text =
      mirzel::spelled_utf8(mirzel::format_result(result, check), mirzel::LineEnds::kKept);
  // The count fwrite returns is not looked at: stdout is buffered, so a full disk may show only at
  // the flush, and the stream's error flag keeps a failure met earlier.
  std::fwrite(text.data(), 1, text.size(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    cli::print_error(kProgram, "the findings could not be written out");
    return cli::kUsageStatus;
  }
  return result.status();
}

// check_main with the limits a run started the same way would have, read
// before the check opens anything or lifts its own; an exception other
// than a failed allocation (which run_tool tells) told in its own words.
int run_check(int argc, char** argv) {
  try {
    const mirzel::RunLimits limits = mirzel::measure_run_limits();
    mirzel::prepare_process();
    return check_main(argc, argv, limits);
  } catch (const std::bad_alloc&) {
    // This handler must stay ahead of the one for std::exception, its base class, which would
    // otherwise take a failed allocation too.
    throw;
  } catch (const std::exception& e) {
    mirzel::cli::print_error(kProgram, e.what());
  }
  // Reached only after an exception was told, so a check cut short never passes for one that found
  // nothing.
  return mirzel::cli::kUsageStatus;
}

}  // namespace

// Both messages for a lack of memory are handed over as literals before any work starts, so none
// has to be put together when memory has run out.
int main(int argc, char** argv) {
  return mirzel::cli::run_tool(
      kProgram,
      {"out of memory: the check could not start", "out of memory: the check could not finish"},
      [&] { return run_check(argc, argv); });
}
