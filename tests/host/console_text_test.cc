// Text for a UTF-8 terminal: its characters as they are, every control
// (C0 but TAB, DEL, C1 as a byte or as a UTF-8 character) spelled out.
#include "host/console_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mirzel::testing {
namespace {

TEST(SpelledUtf8, SpellsControlsAndKeepsCharacters) {
  const struct {
    std::string text;
    std::string shown;
  } kCases[] = {
      {"plain text", "plain text"},
      {"a\tb", "a\tb"},
      {"\x1b]52;c;SGk=\x07", "^[]52;c;SGk=^G"},
      {"\x1b[2J\x1b[31m", "^[[2J^[[31m"},
      {"del \x7f", "del ^?"},
      {"line\nend\r", "line^Jend^M"},
      // C1 as one byte, and as the UTF-8 of U+009B and U+0085.
      {"\x9b"
       "6n \x9d",
       "M-^[6n M-^]"},
      {"\xc2\x9b"
       "6n \xc2\x85",
       "M-^[6n M-^E"},
      // Letters whose UTF-8 holds bytes of 0x80 to 0x9F: a face, a box
      // corner, Cyrillic and a letter past the BMP.
      {"\xe2\x98\xba \xe2\x94\x8c \xd1\x80\xd1\x8f \xf0\x9f\x98\x80",
       "\xe2\x98\xba \xe2\x94\x8c \xd1\x80\xd1\x8f \xf0\x9f\x98\x80"},
      // U+00A0 and above, just past the C1 range.
      {"\xc2\xa0\xc3\xa9", "\xc2\xa0\xc3\xa9"},
      // Bytes that begin no character: each alone, a C1 byte spelled.
      {"\xc3", "\xc3"},
      {"\xe2\x98", "\xe2M-^X"},
      {"\xc0\x9b", "\xc0M-^["},                  // overlong
      {"\xed\xa0\x80", "\xed\xa0M-^@"},          // a surrogate
      {"\xf4\x90\x80\x80", "\xf4M-^PM-^@M-^@"},  // past U+10FFFF
      {"\xe2\x1b[2J", "\xe2^[[2J"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(spelled_utf8(c.text), c.shown) << c.text;
    // Shown once more, it shows the same.
    EXPECT_EQ(spelled_utf8(c.shown), c.shown) << c.text;
  }
  EXPECT_EQ(spelled_utf8("one\ntwo\x1b\n", LineEnds::kKept), "one\ntwo^[\n");
}

// True when a UTF-8 terminal would act on something in `text`: a C0
// control but TAB (and LF when `lf_allowed`), DEL, a byte of 0x80 to 0x9F
// that is no part of a character, or U+0080 to U+009F.
bool commands_a_terminal(const std::string& text, bool lf_allowed) {
  for (std::size_t at = 0; at < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[at]);
    std::size_t n = b >= 0xF0 && b <= 0xF4   ? 4
                    : b >= 0xE0 && b <= 0xEF ? 3
                    : b >= 0xC2 && b <= 0xDF ? 2
                                             : 1;
    for (std::size_t i = 1; i < n; ++i) {
      if (at + i >= text.size() || (static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) n = 1;
    }
    if (n == 1) {
      if ((b < 0x20 && b != '\t' && !(b == '\n' && lf_allowed)) || (b >= 0x7F && b < 0xA0)) {
        return true;
      }
    } else if (n == 2 && b == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0) {
      return true;
    }
    at += n;
  }
  return false;
}

// Every text of up to four bytes drawn from the edges of each range
// (controls, ASCII, C1, lead and continuation bytes): none shows anything
// a terminal acts on, and what is shown shows the same once more, from
// spelled() too.
TEST(SpelledUtf8, NoTextCommandsATerminal) {
  const std::vector<unsigned char> edges = {0x00, 0x07, 0x09, 0x0A, 0x1B, 0x20, 0x41, 0x5E, 0x7E,
                                            0x7F, 0x80, 0x85, 0x9B, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2,
                                            0xC3, 0xDF, 0xE0, 0xE2, 0xED, 0xF0, 0xF4, 0xF5, 0xFF};
  std::string text;
  const auto look = [&] {
    for (const LineEnds ends : {LineEnds::kSpelled, LineEnds::kKept}) {
      const std::string shown = spelled_utf8(text, ends);
      ASSERT_FALSE(commands_a_terminal(shown, ends == LineEnds::kKept))
          << ::testing::PrintToString(text) << " as " << ::testing::PrintToString(shown);
      ASSERT_EQ(spelled_utf8(shown, ends), shown) << ::testing::PrintToString(text);
    }
    const std::string cp437 = spelled(text);
    ASSERT_EQ(spelled_utf8(cp437), cp437) << ::testing::PrintToString(text);
  };
  for (const unsigned char a : edges) {
    for (const unsigned char b : edges) {
      for (const unsigned char c : edges) {
        for (const unsigned char d : edges) {
          text = {static_cast<char>(a), static_cast<char>(b), static_cast<char>(c),
                  static_cast<char>(d)};
          look();
          if (::testing::Test::HasFatalFailure()) return;
        }
        text = {static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)};
        look();
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
  }
}

}  // namespace
}  // namespace mirzel::testing
