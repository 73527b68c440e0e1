// Frame blocks of the three styles and the choice of style by letter.
#include "bulletin/frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "run/run.h"
#include "support/expected_bytes.h"
#include "support/fake_host.h"

namespace mirzel {
namespace {

namespace ex = testing::expected;

struct StyleName {
  Style style;
  const char* name;
};
constexpr StyleName kStyles[] = {{Style::kX, "X"}, {Style::kA, "A"}, {Style::kI, "I"}};

// The blocks as the program builds them, rows joined by LF CR.
std::string built_header(Style style) {
  std::string block;
  build_header_block(style, ex::kLfCr, block);
  return block;
}
std::string built_footer(Style style) {
  std::string block;
  build_footer_block(style, ex::kLfCr, block);
  return block;
}

// The byte facts the frame's design states outright: the lengths, how each
// block ends, and style I as plain text.
TEST(Frames, BlocksHaveTheirLengthsAndEnds) {
  struct BlockCase {
    Style style;
    const char* name;
    std::size_t header_len;
    std::size_t footer_len;
    char header_last;  // the last byte of the header's row 3
  };
  const BlockCase cases[] = {
      {Style::kX, "X", 218, 224, '\xdf'},
      {Style::kA, "A", 205, 207, 'm'},  // ESC "[40m"
      {Style::kI, "I", 190, 192, '\xdf'},
  };
  for (const BlockCase& c : cases) {
    const std::string header = built_header(c.style);
    const std::string footer = built_footer(c.style);
    EXPECT_EQ(header.size(), c.header_len) << "style " << c.name;
    EXPECT_EQ(footer.size(), c.footer_len) << "style " << c.name;
    ASSERT_FALSE(header.empty()) << "style " << c.name;
    EXPECT_EQ(header.back(), c.header_last) << "style " << c.name;
    EXPECT_TRUE(footer.ends_with("\x0a\x0d")) << "style " << c.name;
  }
  // Style I is plain: no byte below SPACE but those of the row separators,
  // no ESC, no "@X" code.
  for (const std::string& block : {built_header(Style::kI), built_footer(Style::kI)}) {
    std::string rest = block;
    for (std::size_t at; (at = rest.find("\n\r")) != std::string::npos;) rest.erase(at, 2);
    EXPECT_TRUE(std::none_of(rest.begin(), rest.end(), [](char c) {
      return static_cast<unsigned char>(c) < 0x20;
    })) << block;
    EXPECT_EQ(block.find("@X"), std::string::npos) << block;
  }
}

// The screen a caller sees of one block, row by row from column 1: a "@X"
// colour code and an ESC "[...m" take no column, ESC "[nC" moves n columns
// on and leaves them as they were, LF CR starts the next row. Each code is
// noted with the column it stands at ("@X79:17"). Any other control byte
// or sequence is an error, named in `error`.
constexpr char kSkipped = '\0';  // a column the cursor moved over
constexpr char kLowerHalf = '\xdc';
constexpr char kUpperHalf = '\xdf';

struct Screen {
  std::vector<std::string> rows{1};
  std::vector<std::string> codes{1};  // per row, separated by a SPACE
  std::string error;
};

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

Screen as_seen(const std::string& block) {
  Screen screen;
  for (std::size_t i = 0; i < block.size() && screen.error.empty();) {
    std::string& row = screen.rows.back();
    std::string& codes = screen.codes.back();
    auto note = [&](const std::string& code) {
      codes += (codes.empty() ? "" : " ") + code + ":" + std::to_string(row.size() + 1);
    };
    const char c = block[i];
    if (block.compare(i, 2, "@X") == 0 && i + 3 < block.size() && is_hex(block[i + 2]) &&
        is_hex(block[i + 3])) {
      note(block.substr(i, 4));
      i += 4;
    } else if (c == '\x1b') {
      std::size_t end = i + 2;
      while (end < block.size() &&
             ((block[end] >= '0' && block[end] <= '9') || block[end] == ';')) {
        ++end;
      }
      if (block.compare(i, 2, "\x1b[") != 0 || end >= block.size()) {
        screen.error = "an ESC that starts no sequence at byte " + std::to_string(i);
      } else if (block[end] == 'C') {
        note(block.substr(i + 1, end - i));
        const std::string count = block.substr(i + 2, end - i - 2);
        row.append(count.empty() ? 1 : std::stoul(count), kSkipped);
      } else if (block[end] == 'm') {
        note(block.substr(i + 1, end - i));
      } else {
        screen.error = "an ESC sequence ending in " + std::string(1, block[end]);
      }
      i = end + 1;
    } else if (block.compare(i, 2, "\n\r") == 0) {
      screen.rows.emplace_back();
      screen.codes.emplace_back();
      i += 2;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      screen.error = "control byte " + std::to_string(c) + " at byte " + std::to_string(i);
    } else {
      row.push_back(c);
      ++i;
    }
  }
  return screen;
}

// Columns `from` to `to` of a row, counted from 1.
std::string columns(const std::string& row, std::size_t from, std::size_t to) {
  return row.size() < to ? "<row of " + std::to_string(row.size()) + " columns>"
                         : row.substr(from - 1, to - from + 1);
}

// Nothing shows there: SPACE bytes, or columns the cursor moved over.
bool blank(const std::string& cells) {
  return std::all_of(cells.begin(), cells.end(), [](char c) { return c == ' ' || c == kSkipped; });
}

// The layout as the frame's own rules give it, not as any code spells it:
// every row 62 columns wide, the box in columns 17 to 62 with nothing shown
// before it, the title from column 30, the initials in 59 to 61 and a SPACE
// in 62; the colour and cursor codes of each row where the design puts
// them (ESC left out), none in style I, whose rows are plain text.
TEST(Frames, CallerSeesTheBoxInColumns17To62) {
  struct LayoutCase {
    Style style;
    const char* name;
    std::string title;
    const char* codes[6];  // header rows 1 to 3, then footer rows 1 to 3
  };
  const LayoutCase cases[] = {
      {Style::kX,
       "X",
       "Network  Statistics",
       {"@X0F:1 @X07:63", "@X0F:1 @X79:17 @X07:63", "@X0F:1 @X03:17", "@X0F:1 @X07:63",
        "@X0F:1 @X79:17 @X07:63", "@X0F:1 @X03:17 @X07:63"}},
      {Style::kA,
       "A",
       "Network  Statistics",
       {"[40m:1 [39m:1 [16C:1 [0;1m:17", "[16C:1 [47m:17 [34m:30 [40m:63",
        "[47m:1 [16C:1 [0;36m:17 [40m:63", "[16C:1 [1;37m:17 [40m:63",
        "[16C:1 [47m:17 [34m:17 [40m:63", "[47m:1 [16C:1 [0;36m:17 [40m:63 [0m:63"}},
      {Style::kI, "I", "Network Statistics", {"", "", "", "", "", ""}},
  };
  for (const LayoutCase& c : cases) {
    const std::string header = built_header(c.style);
    const std::string footer = built_footer(c.style);
    const Screen top = as_seen(header);
    const Screen bottom = as_seen(footer);
    ASSERT_EQ(top.error, "") << "style " << c.name << " header";
    ASSERT_EQ(bottom.error, "") << "style " << c.name << " footer";
    // The header ends on its third row, the footer on a fresh fourth one.
    ASSERT_EQ(top.rows.size(), 3u) << "style " << c.name;
    ASSERT_EQ(bottom.rows.size(), 4u) << "style " << c.name;
    EXPECT_EQ(bottom.rows[3], "") << "style " << c.name;
    EXPECT_EQ(bottom.codes[3], "") << "style " << c.name;

    const std::string rows[] = {top.rows[0],    top.rows[1],    top.rows[2],
                                bottom.rows[0], bottom.rows[1], bottom.rows[2]};
    const std::string codes[] = {top.codes[0],    top.codes[1],    top.codes[2],
                                 bottom.codes[0], bottom.codes[1], bottom.codes[2]};
    const char* row_names[] = {"header 1", "header 2", "header 3",
                               "footer 1", "footer 2", "footer 3"};
    for (int r = 0; r < 6; ++r) {
      const std::string where = std::string("style ") + c.name + " " + row_names[r];
      EXPECT_EQ(rows[r].size(), 62u) << where;
      EXPECT_TRUE(blank(columns(rows[r], 1, 16))) << where;
      const std::string box = columns(rows[r], 17, 62);
      EXPECT_EQ(box.find(kSkipped), std::string::npos) << where << ": a gap in the box";
      EXPECT_EQ(codes[r], c.codes[r]) << where;
    }
    EXPECT_EQ(columns(rows[0], 17, 62), std::string(46, kLowerHalf))
        << "style " << c.name << " header 1";
    EXPECT_EQ(columns(rows[3], 17, 62), std::string(46, kLowerHalf))
        << "style " << c.name << " footer 1";
    EXPECT_EQ(columns(rows[2], 17, 62), std::string(46, kUpperHalf))
        << "style " << c.name << " header 3";
    EXPECT_EQ(columns(rows[5], 17, 62), std::string(46, kUpperHalf))
        << "style " << c.name << " footer 3";

    const std::size_t title_end = 30 + c.title.size() - 1;
    EXPECT_EQ(columns(rows[1], 30, title_end), c.title) << "style " << c.name;
    EXPECT_TRUE(blank(columns(rows[1], 1, 29))) << "style " << c.name << " header 2";
    EXPECT_TRUE(blank(columns(rows[1], title_end + 1, 62))) << "style " << c.name << " header 2";
    EXPECT_EQ(columns(rows[4], 59, 61), "qvx") << "style " << c.name;
    EXPECT_EQ(columns(rows[4], 62, 62), " ") << "style " << c.name;
    EXPECT_TRUE(blank(columns(rows[4], 1, 58))) << "style " << c.name << " footer 2";

    if (c.style == Style::kI) {
      // Plain rows: the bytes are the columns, nothing is left out.
      EXPECT_EQ(header, rows[0] + "\n\r" + rows[1] + "\n\r" + rows[2]);
      EXPECT_EQ(footer, rows[3] + "\n\r" + rows[4] + "\n\r" + rows[5] + "\n\r");
    }
  }
}

// The build_ forms give the blocks of the golden bulletins, replacing what
// the string held before.
TEST(Frames, BuildingABlockReplacesWhatTheStringHeld) {
  for (const StyleName& s : kStyles) {
    std::string block = "old bytes";
    build_header_block(s.style, "\n\r", block);
    EXPECT_EQ(block, ex::header(s.style)) << "style " << s.name;
    build_footer_block(s.style, "\n\r", block);
    EXPECT_EQ(block, ex::footer(s.style)) << "style " << s.name;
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
    outcome = exit_outcome(run_program(host));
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
  const ExitOutcome outcome = exit_outcome(run_program(host));
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.signal, 0);
  EXPECT_EQ(host.key_waits, 0);
  EXPECT_TRUE(host.console.ends_with("Invalid entry in line 6 of MIRZEL.CFG" + ex::kCrLf));
  EXPECT_EQ(host.console.find(testing::kPromptLine), std::string::npos) << host.console;
  EXPECT_TRUE(host.opened_for_writing.empty());
}

}  // namespace
}  // namespace mirzel
