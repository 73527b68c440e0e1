// The command-line layer every program of mirzel shares: getopt_long over
// the program's own options, --help and --version answered the same way,
// usage errors with status 2, and one error printer that names the program.
#ifndef MIRZEL_CLI_COMMAND_LINE_H_
#define MIRZEL_CLI_COMMAND_LINE_H_

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mirzel::cli {

inline constexpr int kUsageStatus = 2;

struct Program {
  std::string_view name;   // "mirzel-check": leads every error line
  std::string_view usage;  // the whole --help text, LF line ends
};

enum class Value { kNone, kRequired, kOptional };

// One option of a program besides --help and --version. `key` is the
// short letter (or a value above 255 for a long-only option); `long_name`
// may be null for a short-only one. A kOptional value is given only as
// --name=VALUE.
struct Option {
  const char* long_name;
  int key;
  Value value = Value::kNone;
};

struct Given {
  int key = 0;
  std::optional<std::string> value;  // none for an option given without one
};

struct Parsed {
  // Set when the program is to end at once: 0 after --help or --version
  // was answered, kUsageStatus after a usage error was printed.
  std::optional<int> exit_status;
  std::vector<Given> options;  // in the order given
  std::vector<std::string> operands;
  // --help and --version count too; "--" does not.
  int options_seen = 0;
};

// Parses argv[1..argc-1]. Options are taken wherever they stand (before,
// between or after operands, whatever the environment says); "--" ends
// them. --help prints the usage to standard output, --version
// "NAME VERSION"; either ends the parse with status 0.
Parsed parse(const Program& program, int argc, char** argv, std::span<const Option> options = {});

// "NAME: TEXT" and LF on standard error, whether it is a terminal or not,
// with every control in TEXT spelled out (spelled_utf8, LF too), so that
// no byte of it commands a terminal and the message stays one line.
void print_error(const Program& program, std::string_view text);

// "NAME: TEXT (see NAME --help)" on standard error; returns kUsageStatus.
int usage_error(const Program& program, std::string_view text);

// The words of an errno, as the C library gives them.
std::string error_words(int error);

// Writes `text` to standard output and says whether all of it got there:
// `status`, or 1 when it did not (a help text that could not be written is
// not a success).
int answer(std::string_view text, int status);

// The answers to --help (the usage) and --version ("NAME VERSION"), as
// answer() gives them with status 0.
int answer_help(const Program& program);
int answer_version(const Program& program);

}  // namespace mirzel::cli

#endif  // MIRZEL_CLI_COMMAND_LINE_H_
