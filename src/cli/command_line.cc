// The shared command line.
#include "cli/command_line.h"

#include <getopt.h>

#include <cstdio>
#include <cstring>
#include <utility>

#include "cli/version.h"
#include "host/console_text.h"

namespace mirzel::cli {
namespace {

constexpr int kHelp = 0x1001;
constexpr int kVersionKey = 0x1002;

}  // namespace

Parsed parse(const Program& program, int argc, char** argv, std::span<const Option> options) {
  Parsed parsed;
  // A leading "-" hands operands back in place, so options after an
  // operand count whatever POSIXLY_CORRECT says; ":" lets us word the
  // errors ourselves.
  std::string shorts = "-:";
  std::vector<struct option> longs;
  for (const Option& o : options) {
    const int has_arg = o.value == Value::kRequired   ? required_argument
                        : o.value == Value::kOptional ? optional_argument
                                                      : no_argument;
    if (o.key > 0 && o.key < 256) {
      shorts += static_cast<char>(o.key);
      if (o.value == Value::kRequired) shorts += ':';
      if (o.value == Value::kOptional) shorts += "::";
    }
    if (o.long_name != nullptr) longs.push_back({o.long_name, has_arg, nullptr, o.key});
  }
  longs.push_back({"help", no_argument, nullptr, kHelp});
  longs.push_back({"version", no_argument, nullptr, kVersionKey});
  longs.push_back({nullptr, 0, nullptr, 0});

  auto fail = [&](const std::string& text) {
    parsed.exit_status = usage_error(program, text);
    return parsed;
  };
  opterr = 0;
  optind = 0;  // 0, not 1: getopt starts afresh for a second parse
  for (;;) {
    const int before = optind == 0 ? 1 : optind;
    const int c = getopt_long(argc, argv, shorts.c_str(), longs.data(), nullptr);
    if (c == -1) break;
    if (c == 1) {
      parsed.operands.emplace_back(optarg);
      continue;
    }
    const char* const written = before < argc ? argv[before] : "";
    if (c == '?') {
      const std::string word = written;
      if (word.rfind("--", 0) == 0) {
        // A long option with a value it does not take, or none known.
        const std::string name = word.substr(0, word.find('='));
        if (name.size() < word.size() && optopt != 0) return fail(name + " takes no value");
        return fail("unknown option " + word);
      }
      return fail(std::string("unknown option -") + static_cast<char>(optopt));
    }
    if (c == ':') {
      // Named as it was typed: "--kind" for --kind, "-k" for -k.
      const std::string word = written;
      if (word.rfind("--", 0) == 0) return fail(word.substr(0, word.find('=')) + " needs a value");
      return fail(std::string("-") + static_cast<char>(optopt) + " needs a value");
    }
    ++parsed.options_seen;
    if (c == kHelp) {
      parsed.exit_status = answer_help(program);
      return parsed;
    }
    if (c == kVersionKey) {
      parsed.exit_status = answer_version(program);
      return parsed;
    }
    Given given{c, std::nullopt};
    if (optarg != nullptr) given.value = optarg;
    parsed.options.push_back(std::move(given));
  }
  for (int i = optind; i < argc; ++i) parsed.operands.emplace_back(argv[i]);
  return parsed;
}

void print_error(const Program& program, std::string_view text) {
  // A name from the command line or a file, a link's target, a user's
  // name: any of them may hold a control that a terminal would obey. It
  // is spelled through a buffer of its own, as the message may tell that
  // memory ran out. A longer one goes out in more than one write.
  char line[4096] = {};
  std::size_t used = 0;
  const auto put = [&](std::string_view bytes) {
    if (used + bytes.size() > sizeof line) {
      std::fwrite(line, 1, used, stderr);
      used = 0;
    }
    if (bytes.size() > sizeof line) {
      std::fwrite(bytes.data(), 1, bytes.size(), stderr);
      return;
    }
    bytes.copy(line + used, bytes.size());
    used += bytes.size();
  };
  put(program.name);
  put(": ");
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Spelling s = spell_utf8_at(text, at, LineEnds::kSpelled);
    put({s.shown, s.length});
    at += s.used;
  }
  put("\n");
  std::fwrite(line, 1, used, stderr);
}

int usage_error(const Program& program, std::string_view text) {
  const std::string line = std::string(text) + " (see " + std::string(program.name) + " --help)";
  print_error(program, line);
  return kUsageStatus;
}

std::string error_words(int error) {
  char buffer[256];
  // The GNU strerror_r gives back where the words are, not always buffer.
  return ::strerror_r(error, buffer, sizeof buffer);
}

int answer_help(const Program& program) { return answer(program.usage, 0); }

int answer_version(const Program& program) {
  return answer(std::string(program.name) + " " + kVersion + "\n", 0);
}

int answer(std::string_view text, int status) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? status : 1;
}

}  // namespace mirzel::cli
