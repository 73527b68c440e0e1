// The command line. A run takes no arguments; --help and --version answer
// a sysop who asks what the program is, without running it.
#ifndef MIRZEL_RUN_ARGUMENTS_H_
#define MIRZEL_RUN_ARGUMENTS_H_

#include <string_view>

namespace mirzel {

enum class ArgumentAction { kRun, kHelp, kVersion, kUsageError };

// kRun for no argument at all; --help or --version alone; anything else,
// "--help extra" included, is a usage error.
ArgumentAction parse_arguments(int argc, const char* const* argv);

inline constexpr std::string_view kUsageText =
    "Usage: mirzel\n"
    "       mirzel --help | --version\n"
    "\n"
    "Writes the Network Statistics bulletin of a board: reads MIRZEL.CFG from the\n"
    "current directory and writes the bulletin file, or the plain and ANSI pair,\n"
    "that it names, with each mail network's name and the time of its latest\n"
    "mail run, cut from the first non-empty line of the network's log.\n"
    "\n"
    "It takes no arguments and reads no environment variable: run it in the\n"
    "board's directory. Exit status: 0 after a normal end; 1 after a failure,\n"
    "whose report is on standard output, or an invalid style letter; after\n"
    "SIGINT, SIGTERM or SIGHUP the run ends between two lines, keeps every line\n"
    "written, and ends by that signal.\n"
    "\n"
    "See mirzel(1) for the configuration file and the bulletin styles.\n";

// The usage error's words; the command-line layer adds the program's name
// and the pointer to --help.
inline constexpr std::string_view kUsageErrorWords = "takes no arguments";

}  // namespace mirzel

#endif  // MIRZEL_RUN_ARGUMENTS_H_
