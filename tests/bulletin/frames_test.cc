// Frame blocks of the three styles and the choice of style by letter.
#include "bulletin/frames.h"

#include <gtest/gtest.h>

#include <string>

#include "run/run.h"
#include "support/expected_bytes.h"
#include "support/fake_host.h"

namespace mirzel {
namespace {

namespace ex = testing::expected;

struct BlockCase {
  Style style;
  const char* name;
  ex::Rows rows;
  std::size_t header_len;
  std::size_t footer_len;
};

TEST(Frames, BlocksAreTheRowTablesJoinedByLfCr) {
  const BlockCase cases[] = {
      {Style::kX, "X", ex::rows_x(), 218, 224},
      {Style::kA, "A", ex::rows_a(), 205, 207},
      {Style::kI, "I", ex::rows_i(), 190, 192},
  };
  for (const BlockCase& c : cases) {
    const std::string header = header_block(c.style, ex::kLfCr);
    const std::string footer = footer_block(c.style, ex::kLfCr);
    EXPECT_EQ(header, ex::header(c.rows)) << "style " << c.name;
    EXPECT_EQ(footer, ex::footer(c.rows)) << "style " << c.name;
    EXPECT_EQ(header.size(), c.header_len) << "style " << c.name;
    EXPECT_EQ(footer.size(), c.footer_len) << "style " << c.name;
    // The header stops on its row 3; the footer carries a separator after it.
    EXPECT_TRUE(header.ends_with(c.rows.h3)) << "style " << c.name;
    EXPECT_TRUE(footer.ends_with(c.rows.f3 + ex::kLfCr)) << "style " << c.name;
  }
}

TEST(Frames, RowLengthsMatchTheTables) {
  // Guards the expected rows themselves against a slip in their spelling.
  struct RowCase {
    const char* name;
    ex::Rows rows;
    std::size_t h1, h2, h3, f1, f2, f3;
  };
  const RowCase cases[] = {
      {"X", ex::rows_x(), 70, 74, 70, 70, 74, 74},
      {"A", ex::rows_a(), 67, 66, 68, 63, 66, 72},
      {"I", ex::rows_i(), 62, 62, 62, 62, 62, 62},
  };
  for (const RowCase& c : cases) {
    EXPECT_EQ(c.rows.h1.size(), c.h1) << c.name;
    EXPECT_EQ(c.rows.h2.size(), c.h2) << c.name;
    EXPECT_EQ(c.rows.h3.size(), c.h3) << c.name;
    EXPECT_EQ(c.rows.f1.size(), c.f1) << c.name;
    EXPECT_EQ(c.rows.f2.size(), c.f2) << c.name;
    EXPECT_EQ(c.rows.f3.size(), c.f3) << c.name;
  }
}

TEST(Frames, StyleLetterIsComparedWholeAfterUpperCasing) {
  struct LetterCase {
    std::string letter;
    std::optional<Style> style;
  };
  const LetterCase cases[] = {
      {"X", Style::kX},     {"x", Style::kX},      {"A", Style::kA},       {"a", Style::kA},
      {"I", Style::kI},     {"i", Style::kI},      {"X ", std::nullopt},   {"A ", std::nullopt},
      {" X", std::nullopt}, {"XA", std::nullopt},  {"", std::nullopt},     {"7", std::nullopt},
      {"P", std::nullopt},  {"\tI", std::nullopt}, {"\xd8", std::nullopt},
  };
  for (const LetterCase& c : cases) {
    EXPECT_EQ(style_of(c.letter), c.style) << "letter \"" << c.letter << "\"";
  }
}

TEST(Frames, UpperCasingChangesOnlyAsciiLetters) {
  EXPECT_EQ(upper_ascii("az{`@AZ\xe1\x81 09"), "AZ{`@AZ\xe1\x81 09");
}

// A run on the fake host whose line 6 is `letter`, with an old bulletin
// already at the first path.
struct InvalidRun {
  testing::FakeHost host;
  ExitOutcome outcome;
  explicit InvalidRun(const std::string& letter) {
    host.put_file("MIRZEL.CFG", testing::config_bytes("top", "bottom", letter, "OUT.TXT", "OUT.ANS",
                                                      {{"Net", "NET.LOG", "P"}}));
    host.put_file("NET.LOG", "Mon Mar 14 02:15:07 1994\r\n");
    host.put_file("OUT.TXT", "old bytes");
    outcome = run_program(host);
  }
};

TEST(Frames, InvalidLetterClearsPrintsAndCreatesNothing) {
  for (const std::string letter : {"X ", "XA", "", "7", " a", "A ", "ii", " I", "I ", "x "}) {
    InvalidRun run(letter);
    EXPECT_EQ(run.outcome.status, 1) << "letter \"" << letter << "\"";
    // One clear for the banner, one before the message.
    EXPECT_EQ(run.host.clears, 2) << "letter \"" << letter << "\"";
    ASSERT_TRUE(ex::starts_with_banner(run.host.console)) << run.host.console;
    EXPECT_EQ(run.host.console.substr(ex::kBannerBytes),
              "Invalid entry in line 6 of MIRZEL.CFG" + ex::kCrLf)
        << "letter \"" << letter << "\"";
    EXPECT_EQ(run.host.count(testing::HostOp::kCreate), 0u) << "letter \"" << letter << "\"";
    EXPECT_EQ(run.host.file("OUT.TXT"), "old bytes") << "letter \"" << letter << "\"";
    EXPECT_FALSE(run.host.has_file("OUT.ANS")) << "letter \"" << letter << "\"";
    EXPECT_EQ(run.host.open_handles(), 0u) << "letter \"" << letter << "\"";
  }
}

TEST(Frames, InvalidLetterAsksForNoKeyOnAnInteractiveConsole) {
  testing::FakeHost host;
  host.interactive = true;
  host.put_file("MIRZEL.CFG", testing::config_bytes("", "", "Q", "OUT.TXT", ""));
  const ExitOutcome outcome = run_program(host);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.signal, 0);
  EXPECT_EQ(host.key_waits, 0);
  EXPECT_TRUE(host.console.ends_with("Invalid entry in line 6 of MIRZEL.CFG" + ex::kCrLf));
  EXPECT_EQ(host.console.find(testing::kPromptLine), std::string::npos) << host.console;
  EXPECT_TRUE(host.opened_for_writing.empty());
}

}  // namespace
}  // namespace mirzel
