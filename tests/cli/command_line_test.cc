// The command line every program shares: options wherever they stand,
// "--" ending them, values given both ways, and usage errors worded the
// same way with status 2.
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/version.h"

namespace mirzel::cli {
namespace {

// parse_words runs a command line through parse with this program and option table, and returns
// the result with the text captured from each stream. The tests compare both with literal text, so
// a change of wording in the parser shows up here.
constexpr Program kProgram{"mirzel-try", "Usage: mirzel-try [-k K] [--color[=WHEN]] FILE...\n"};
// 0x100 is above any one-byte character, so the key of an option with no short letter cannot equal
// a letter's.
constexpr int kColor = 0x100;
constexpr Option kOptions[] = {{"kind", 'k', Value::kRequired},
                               {"color", kColor, Value::kOptional},
                               {"verbose", 'v', Value::kNone}};

struct Parse {
  Parsed parsed;
  std::string out, err;
};

Parse parse_words(std::vector<std::string> words) {
  words.insert(words.begin(), "mirzel-try");
  std::vector<char*> argv;
  // These pointers lead into the strings of words, so the program name goes in first: an insertion
  // after this could move the strings and leave argv dangling.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  Parse r;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  r.parsed = parse(kProgram, static_cast<int>(words.size()), argv.data(), kOptions);
  r.out = ::testing::internal::GetCapturedStdout();
  r.err = ::testing::internal::GetCapturedStderr();
  return r;
}

TEST(CommandLine, OptionsCountWhereverTheyStand) {
  const Parse r = parse_words({"a.log", "-k", "R", "b.log", "--color", "--kind=P", "-v", "-kr",
                               "--color=never", "--", "-k", "--color"});
  ASSERT_FALSE(r.parsed.exit_status.has_value()) << r.err;
  EXPECT_EQ(r.parsed.operands, (std::vector<std::string>{"a.log", "b.log", "-k", "--color"}));
  const std::vector<Given>& o = r.parsed.options;
  ASSERT_EQ(o.size(), 6u);
  EXPECT_EQ(o[0].key, 'k');
  EXPECT_EQ(o[0].value, "R");
  EXPECT_EQ(o[1].key, kColor);
  // A bare --color leaves the value unset, which callers can tell from an empty one.
  EXPECT_FALSE(o[1].value.has_value());
  EXPECT_EQ(o[2].value, "P");
  EXPECT_EQ(o[3].key, 'v');
  EXPECT_EQ(o[4].value, "r");
  EXPECT_EQ(o[5].value, "never");
  EXPECT_EQ(r.out + r.err, "");
}

TEST(CommandLine, HelpVersionAndUsageErrors) {
  struct Row {
    std::vector<std::string> words;
    int status;
    std::string out, err;
  };
  const Row rows[] = {
      {{"--help", "x.log"}, 0, std::string(kProgram.usage), ""},
      {{"--version"}, 0, "mirzel-try " + std::string(kVersion) + "\n", ""},
      {{"-x"}, 2, "", "mirzel-try: unknown option -x (see mirzel-try --help)\n"},
      {{"--nope"}, 2, "", "mirzel-try: unknown option --nope (see mirzel-try --help)\n"},
      {{"a", "-k"}, 2, "", "mirzel-try: -k needs a value (see mirzel-try --help)\n"},
      {{"a", "--kind"}, 2, "", "mirzel-try: --kind needs a value (see mirzel-try --help)\n"},
      {{"--verbose=yes"}, 2, "", "mirzel-try: --verbose takes no value (see mirzel-try --help)\n"},
  };
  for (const Row& row : rows) {
    const Parse r = parse_words(row.words);
    const std::string name = ::testing::PrintToString(row.words);
    // An unset exit_status equals no int, so a row also fails when parse accepts its words.
    EXPECT_EQ(r.parsed.exit_status, row.status) << name;
    EXPECT_EQ(r.out, row.out) << name;
    EXPECT_EQ(r.err, row.err) << name;
  }
}

// The error printer spells every control of its text, a LF too, and keeps
// a text longer than its buffer whole, letters and all.
TEST(CommandLine, ErrorsSpellControlsOfAnyLength) {
  // Each round adds 10 bytes and expects 12, as ESC and LF become two characters each: 30000 bytes
  // in, 36000 out. The letter E2 98 BA must pass unchanged although its byte 98, standing alone,
  // would be a C1 control.
  std::string text, shown;
  for (int i = 0; i < 3000; ++i) {
    text += "ab\x1b[2J\xe2\x98\xba\n";
    shown += "ab^[[2J\xe2\x98\xba^J";
  }
  ::testing::internal::CaptureStderr();
  print_error(kProgram, text);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "mirzel-try: " + shown + "\n");
}

}  // namespace
}  // namespace mirzel::cli
