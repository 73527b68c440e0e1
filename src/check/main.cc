// mirzel-check: checks a board directory the way a run started there
// would see it, and writes nothing.
#include <cstdio>
#include <string>
#include <string_view>

#include "check/check.h"
#include "check/probe.h"
#include "host/posix_host.h"
#include "input/config.h"
#include "run/run.h"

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

int usage_error(const std::string& what) {
  std::fprintf(stderr, "mirzel-check: %s (see mirzel-check --help)\n", what.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string directory;
  bool have_directory = false;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!options_done && arg == "--") {
      options_done = true;
    } else if (!options_done && arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (!options_done && arg == "--version") {
      std::printf("mirzel-check %s\n", mirzel::kVersionText);
      return 0;
    } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
      return usage_error("unknown option " + std::string(arg));
    } else if (have_directory) {
      return usage_error("takes one DIRECTORY at most");
    } else {
      directory = arg;
      have_directory = true;
    }
  }

  std::string config = mirzel::kConfigName;
  if (have_directory) {
    if (const int error = mirzel::change_directory(directory); error != 0) {
      std::fprintf(stderr, "mirzel-check: %s: %s\n", directory.c_str(),
                   mirzel::error_words(error).c_str());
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
