// The command line. A run takes no arguments but --keep-last-good, which
// keeps the bulletins as they are until the run ends normally; --help and
// --version answer a sysop who asks what the program is, without running
// it.
#ifndef MIRZEL_RUN_ARGUMENTS_H_
#define MIRZEL_RUN_ARGUMENTS_H_

#include <string_view>

namespace mirzel {

enum class ArgumentAction { kRun, kRunKeepingLastGood, kHelp, kVersion, kUsageError };

// kRun for no argument at all; --keep-last-good, --help or --version
// alone; anything else, "--help extra" and an option given twice
// included, is a usage error.
ArgumentAction parse_arguments(int argc, const char* const* argv);

inline constexpr std::string_view kUsageText =
    "Usage: mirzel [--keep-last-good]\n"
    "       mirzel --help | --version\n"
    "\n"
    "Writes the Network Statistics bulletin of a board: reads MIRZEL.CFG from the\n"
    "current directory and writes the bulletin file, or the plain and ANSI pair,\n"
    "that it names, with each mail network's name and the time of its latest\n"
    "mail run, cut from the first non-empty line of the network's log.\n"
    "\n"
    "It reads no environment variable: run it in the board's directory. Exit\n"
    "status: 0 after a normal end; 1 after a failure, whose report is on standard\n"
    "output, or an invalid style letter; after SIGINT, SIGTERM or SIGHUP the run\n"
    "ends between two lines, keeps every line written, and ends by that signal.\n"
    "\n"
    "  --keep-last-good  write each bulletin to a new file beside it, which takes\n"
    "                    its place only when the run ends normally: after a\n"
    "                    failure or a signal every bulletin is as it was, and a\n"
    "                    caller never sees one half written\n"
    "\n"
    "See mirzel(1) for the configuration file and the bulletin styles.\n";

// The usage error's words; the command-line layer adds the program's name
// and the pointer to --help.
inline constexpr std::string_view kUsageErrorWords =
    "takes no arguments but one of --keep-last-good, --help and --version";

}  // namespace mirzel

#endif  // MIRZEL_RUN_ARGUMENTS_H_
