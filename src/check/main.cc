// mirzel-check: checks a board directory the way a run started there
// would see it, and writes nothing.
#include <cstdio>
#include <string>

#include "check/check.h"
#include "check/probe.h"
#include "cli/command_line.h"
#include "host/posix_host.h"
#include "input/config.h"

namespace {

constexpr char kUsage[] =
    "Usage: mirzel-check [DIRECTORY]\n"
    "Checks the board directory DIRECTORY (default: the current one) the way a run of\n"
    "mirzel started there would see it, and writes nothing.\n"
    "\n"
    "Findings come first, one a line, as FILE:LINE: error|warning|note: TEXT; then what\n"
    "a run would do: the style, the files it writes, and for every network its name,\n"
    "its log, the line it reads there and the time it cuts from it.\n"
    "\n"
    "      --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "Exit status: 0 when nothing was found (notes aside), 1 when an error or a\n"
    "warning was, 2 on a usage error or a DIRECTORY that cannot be entered.\n";

}  // namespace

int main(int argc, char** argv) {
  const mirzel::cli::Program program{"mirzel-check", kUsage};
  const mirzel::cli::Parsed parsed = mirzel::cli::parse(program, argc, argv);
  if (parsed.exit_status) return *parsed.exit_status;
  if (parsed.operands.size() > 1)
    return mirzel::cli::usage_error(program, "takes one DIRECTORY at most");
  const bool have_directory = !parsed.operands.empty();
  const std::string directory = have_directory ? parsed.operands.front() : std::string();

  std::string config = mirzel::kConfigName;
  if (have_directory) {
    if (const int error = mirzel::change_directory(directory); error != 0) {
      mirzel::cli::print_error(program, directory + ": " + mirzel::cli::error_words(error));
      return 2;
    }
    config = directory + (directory.back() == '/' ? "" : "/") + config;
  }
  mirzel::PosixHost files;
  mirzel::PosixProbe probe;
  const mirzel::CheckResult result = mirzel::check_board(files, probe, config);
  const std::string text = mirzel::format_result(result, config);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 ? result.status() : 1;
}
