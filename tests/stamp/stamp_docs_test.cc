// What the manual page, the README and --help say of mirzel-stamp against
// what it does: the line each kind writes when no words are given, every
// example stamping into stamps/ (the directory mirzel@.path watches), a
// cron example that stamps only after its poll succeeded, and the pages
// the manual sends a reader to.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/binary_run.h"
#include "support/tool_run.h"

namespace mirzel::testing {
namespace {

std::string source_file(const std::string& name) {
  std::ifstream in(std::string(MIRZEL_SOURCE_DIR) + "/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The example blocks (.EX to .EE) of the manual page, with the roff escapes
// in them undone.
std::string manual_examples() {
  std::istringstream lines(source_file("docs/mirzel-stamp.1"));
  std::string examples;
  bool inside = false;
  for (std::string line; std::getline(lines, line);) {
    if (line == ".EX" || line == ".EE") {
      inside = line == ".EX";
    } else if (inside) {
      examples += line + "\n";
    }
  }
  examples = std::regex_replace(examples, std::regex(R"(\\-)"), "-");
  return std::regex_replace(examples, std::regex(R"(\\e)"), "\\");
}

// The manual page as a reader sees it, every run of white space one SPACE;
// empty when groff is not installed.
std::string manual_rendered() {
  if (!have_command("groff")) return "";
  const std::string text = run_command({"groff", "-man", "-Tutf8", "-P-cbou", "-rLL=10000n",
                                        std::string(MIRZEL_SOURCE_DIR) + "/docs/mirzel-stamp.1"})
                               .out;
  return std::regex_replace(text, std::regex("\\s+"), " ");
}

// Every mirzel-stamp command line of `text`, continuation lines joined.
std::vector<std::string> stamp_commands(const std::string& text) {
  const std::string joined = std::regex_replace(text, std::regex("\\\\\n *"), " ");
  std::vector<std::string> commands;
  std::istringstream lines(joined);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t at = line.find("mirzel-stamp ");
    if (at == std::string::npos || line.find("mirzel-stamp [") != std::string::npos) continue;
    const std::string rest = line.substr(at);
    // Only commands: the words after it look like options or paths.
    if (!std::regex_search(rest, std::regex("^mirzel-stamp (-|/|stamps/)"))) continue;
    commands.push_back(line);
  }
  return commands;
}

// The LOG of a mirzel-stamp command: its first word that is no option or
// option value.
std::string log_of(const std::string& command) {
  std::istringstream words(command.substr(command.find("mirzel-stamp ") + 13));
  for (std::string w; words >> w;) {
    if (w == "-k" || w == "--at" || w == "--binkd" || w == "--binkit" || w == "--enigma" ||
        w == "--qico" || w == "--node") {
      if (words.peek() == ' ') words.get();
      if (words.peek() == '"') {
        std::string quoted;
        std::getline(words, quoted, '"');
        std::getline(words, quoted, '"');
      } else {
        words >> w;
      }
      continue;
    }
    if (w.front() != '-') return w;
  }
  return "";
}

TEST(StampDocs, TheDefaultLinesAreWhatItWrites) {
  TempDir dir;
  for (const char* kind : {"P", "R"}) {
    ASSERT_EQ(run_command({stamp_binary(), "-k", kind, "--at", "2026-12-21 02:15:07",
                           dir.at(std::string(kind) + ".log")})
                  .status,
              0);
  }
  const std::string p = dir.read("P.log"), r = dir.read("R.log");
  ASSERT_EQ(p, "Mail run complete Mon Dec 21 02:15:07 2026\r\n");
  ASSERT_EQ(r, "Poll ended (2026-12-21 02:15)\r\n");
  const std::string help =
      std::regex_replace(run_command({stamp_binary(), "--help"}).out, std::regex("\\s+"), " ");
  EXPECT_NE(help.find("Mail run complete Mon Dec 21 02:15:07 2026"), std::string::npos);
  EXPECT_NE(help.find("Poll ended (2026-12-21 02:15)"), std::string::npos);
  const std::string manual = manual_rendered();
  if (manual.empty()) GTEST_SKIP() << "groff is not installed (package groff-base)";
  EXPECT_NE(manual.find("For kind P the time is the 24 bytes Mon Dec 21 02:15:07 2026"),
            std::string::npos);
  EXPECT_NE(manual.find("the words, when none are given, are Mail run complete;"),
            std::string::npos);
  EXPECT_NE(manual.find("for kind R it is (2026-12-21 02:15)"), std::string::npos);
  EXPECT_NE(manual.find("and the words are Poll ended."), std::string::npos);
}

// The manual page shows every way to stamp; the README, which sends the
// reader there, shows the shortest. Either way each stamps into stamps/,
// and a crontab line stamps only after its poll.
TEST(StampDocs, ExamplesStampIntoStampsAndCronOnlyAfterThePoll) {
  struct Doc {
    const char* name;
    std::string text;
    std::size_t least_commands;
    int least_cron_lines;
  };
  const Doc docs[] = {{"the manual page", manual_examples(), 3, 1},
                      {"README.md", source_file("README.md"), 1, 0}};
  for (const auto& [name, text, least_commands, least_cron_lines] : docs) {
    const std::vector<std::string> commands = stamp_commands(text);
    EXPECT_GE(commands.size(), least_commands) << name;
    int cron_lines = 0;
    for (const std::string& command : commands) {
      // --board stamps the logs its stamps.conf names.
      if (command.find("mirzel-stamp --board") != std::string::npos) continue;
      const std::string log = log_of(command);
      EXPECT_TRUE(log.rfind("stamps/", 0) == 0 || log.find("/stamps/") != std::string::npos)
          << name << ": " << command;
      // A crontab line: five time fields, then the command.
      if (std::regex_search(command, std::regex(R"(^\s*([0-9*/,-]+\s+){5})"))) {
        ++cron_lines;
        EXPECT_NE(command.find("&& mirzel-stamp "), std::string::npos) << name << ": " << command;
      }
    }
    EXPECT_GE(cron_lines, least_cron_lines) << name;
  }
}

TEST(StampDocs, TheManualPageSendsTheReaderOn) {
  const std::string manual = source_file("docs/mirzel-stamp.1");
  const std::string see_also = manual.substr(manual.find(".SH SEE ALSO"));
  for (const char* page : {".BR mirzel (1)", ".BR mirzel.cfg (5)", ".BR mirzel\\-check (1)"}) {
    EXPECT_NE(see_also.find(page), std::string::npos) << page;
  }
}

}  // namespace
}  // namespace mirzel::testing
