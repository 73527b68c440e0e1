// mirzel-stamp: replaces a network's log with one line that a run reads
// as its latest mail run, for a mailer's after-poll hook or a cron line.
#include <cstdio>
#include <string>
#include <string_view>

#include "run/run.h"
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

int usage_error(const std::string& what) {
  std::fprintf(stderr, "mirzel-stamp: %s (see mirzel-stamp --help)\n", what.c_str());
  return 2;
}

// 'P' or 'R' for a kind word, either case; 0 for anything else.
char kind_of(std::string_view word) {
  if (word == "P" || word == "p") return 'P';
  if (word == "R" || word == "r") return 'R';
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  char kind = 'P';
  int i = 1;
  // Options stand before LOG; everything after it is WORDS.
  for (; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("mirzel-stamp %s\n", mirzel::kVersionText);
      return 0;
    }
    if (arg == "-k" || (arg.size() > 2 && arg.substr(0, 2) == "-k")) {
      std::string_view word = arg.substr(2);
      if (word.empty()) {
        if (++i == argc) return usage_error("-k needs P or R");
        word = argv[i];
      }
      kind = kind_of(word);
      if (kind == 0) return usage_error("-k takes P or R, not '" + std::string(word) + "'");
      continue;
    }
    if (arg.size() > 1 && arg[0] == '-') return usage_error("unknown option " + std::string(arg));
    break;
  }
  if (i == argc) return usage_error("LOG is missing");
  const std::string log = argv[i++];
  if (log.empty()) return usage_error("LOG is empty");

  std::string words(i == argc ? mirzel::kDefaultWords : std::string_view());
  for (const int first = i; i < argc; ++i) {
    if (i > first) words += ' ';
    words += argv[i];
  }
  if (!mirzel::words_fit_a_line(words)) {
    return usage_error("WORDS may not hold CR, LF, NUL or 0x1A");
  }
  const std::string line = mirzel::stamp_line(kind, words, mirzel::local_now());
  if (const int error = mirzel::replace_file(log, line); error != 0) {
    std::fprintf(stderr, "mirzel-stamp: %s: %s\n", log.c_str(), mirzel::error_text(error).c_str());
    return 1;
  }
  return 0;
}
