// mirzel-stamp: replaces a network's log with one line that a run reads
// as its latest mail run, for a mailer's after-poll hook or a cron line.
#include <cstdio>
#include <string>
#include <string_view>

#include "cli/command_line.h"
#include "stamp/posix_stamp.h"
#include "stamp/stamp.h"

namespace {

constexpr char kUsage[] =
    "Usage: mirzel-stamp [-k P|R] LOG [WORDS...]\n"
    "Replaces LOG with one DOS text line that mirzel reads as the network's latest\n"
    "mail run: WORDS (default \"Mail run complete\") and the local time as log kind P\n"
    "(\"Mon Dec 21 02:15:07 2026\", the default) or R (\"(2026-12-21 02:15)\") cuts it.\n"
    "The file is replaced whole in one rename: a run reading it meanwhile sees the\n"
    "old line or the new one.\n"
    "\n"
    "  -k P|R       the log kind on the network's line 3 of MIRZEL.CFG\n"
    "      --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "Exit status: 0, 1 when LOG could not be replaced, 2 on a usage error.\n";

// 'P' or 'R' for a kind word, either case; 0 for anything else.
char kind_of(std::string_view word) {
  if (word == "P" || word == "p") return 'P';
  if (word == "R" || word == "r") return 'R';
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const mirzel::cli::Program program{"mirzel-stamp", kUsage};
  const mirzel::cli::Option options[] = {{nullptr, 'k', mirzel::cli::Value::kRequired}};
  const mirzel::cli::Parsed parsed = mirzel::cli::parse(program, argc, argv, options);
  if (parsed.exit_status) return *parsed.exit_status;
  char kind = 'P';
  for (const mirzel::cli::Given& given : parsed.options) {
    kind = kind_of(*given.value);
    if (kind == 0)
      return mirzel::cli::usage_error(program, "-k takes P or R, not '" + *given.value + "'");
  }
  if (parsed.operands.empty()) return mirzel::cli::usage_error(program, "LOG is missing");
  const std::string& log = parsed.operands.front();
  if (log.empty()) return mirzel::cli::usage_error(program, "LOG is empty");

  std::string words(parsed.operands.size() == 1 ? mirzel::kDefaultWords : std::string_view());
  for (std::size_t i = 1; i < parsed.operands.size(); ++i) {
    if (i > 1) words += ' ';
    words += parsed.operands[i];
  }
  if (!mirzel::words_fit_a_line(words)) {
    return mirzel::cli::usage_error(program, "WORDS may not hold CR, LF, NUL or 0x1A");
  }
  const std::string line = mirzel::stamp_line(kind, words, mirzel::local_now());
  if (const int error = mirzel::replace_file(log, line); error != 0) {
    mirzel::cli::print_error(program, log + ": " + mirzel::error_text(error));
    return 1;
  }
  return 0;
}
