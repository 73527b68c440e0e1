// The command line.
#include "run/arguments.h"

namespace mirzel {

// Compares a lone argument whole and case-sensitively; with argc at 1 or below it chooses a run
// without reading argv.
ArgumentAction parse_arguments(int argc, const char* const* argv) {
  if (argc <= 1) return ArgumentAction::kRun;
  if (argc == 2) {
    const std::string_view only = argv[1];
    if (only == "--keep-last-good") return ArgumentAction::kRunKeepingLastGood;
    if (only == "--help") return ArgumentAction::kHelp;
    if (only == "--version") return ArgumentAction::kVersion;
  }
  return ArgumentAction::kUsageError;
}

}  // namespace mirzel
