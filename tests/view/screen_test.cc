// The screen model, case by case: what the bytes of a bulletin draw on a
// caller's 80 by 25 screen, and the rows it hands on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "view/cp437.h"
#include "view/view_support.h"

namespace mirzel::testing {
namespace {

// Feeds short byte strings to grid_of or grid_of_pieces and compares the rows that come back with
// literals. Two tables cover text and colours: texts_of reduces a grid to its glyphs for the
// first, and the second looks at the pen of one cell. The last test compares whole grids through
// grid_difference. Each call draws on a screen of its own, so no case depends on another.
std::vector<std::string> texts_of(const Grid& grid) {
  std::vector<std::string> texts;
  for (const Row& row : grid) texts.push_back(row_text(row));
  return texts;
}

std::vector<std::string> numbered_rows(int from, int to) {
  std::vector<std::string> rows;
  for (int i = from; i <= to; ++i) rows.push_back(std::string(1, 'r').append(std::to_string(i)));
  return rows;
}

// The last row ends with CR LF too, so after `count` rows the cursor stands in column 1 of row
// `count` + 1.
std::string numbered_input(int count) {
  std::string in;
  for (const std::string& row : numbered_rows(1, count)) in += row + "\r\n";
  return in;
}

TEST(ScreenModel, WhatTheBytesDraw) {
  struct Case {
    const char* name;
    std::string in;
    std::vector<std::string> rows;
  };
  // Exactly one full row. With CR LF or an 81st character after it the result is two rows, with no
  // blank one between, so the wrap has to wait for the next character.
  const std::string a80(80, 'a');
  std::vector<std::string> up_after_scroll = numbered_rows(1, 30);
  // The 30 rows leave the cursor in row 31, so the 25-row screen shows rows 7 to 31. Going up 99
  // stops at row 7, index 6, where the X replaces the r of "r7".
  up_after_scroll[6] = "X7";
  std::vector<std::string> blank_run(200, "");
  blank_run.push_back("b");
  // Literals are split after "\x1b" where a hex digit follows, because a hex escape takes every
  // hex digit it meets. The NUL case gives its length, 4, since a string made from a plain literal
  // ends at the first NUL.
  const Case cases[] = {
      {"CR LF", "ab\r\ncd", {"ab", "cd"}},
      {"LF keeps the column", "ab\ncd", {"ab", "  cd"}},
      {"LF CR, the frame's row end", "ab\n\rcd", {"ab", "cd"}},
      {"CR writes over", "abc\rX", {"Xbc"}},
      {"cursor forward", "\x1b[16Cx", {std::string(16, ' ') + "x"}},
      {"forward of none or 0 is 1", "\x1b[Cx\x1b[0Cy", {" x y"}},
      {"forward stops at column 80", "\x1b[200Cxy", {std::string(79, ' ') + "x", "y"}},
      {"80 columns and CR LF are one row", a80 + "\r\nb", {a80, "b"}},
      {"the 81st character wraps", a80 + "b", {a80, "b"}},
      {"back", "abc\x1b[2DX", {"aXc"}},
      {"back stops at column 1", "ab\x1b[9DX", {"Xb"}},
      {"backspace", "ab\bX", {"aX"}},
      {"tab", "a\tb\t\t\t\t\t\t\t\t\tc", {"a       b" + std::string(70, ' ') + "c"}},
      {"up", "a\r\nb\x1b[Ac", {"ac", "b"}},
      {"up stops at the top", "a\x1b[99Ab", {"ab"}},
      {"down", "a\x1b[2Bb", {"a", "", " b"}},
      {"down stops at row 25", "\x1b[99Bx",
       [] {
         std::vector<std::string> r(24, "");
         r.push_back("x");
         return r;
       }()},
      {"position", "\x1b[3;5Hx", {"", "", "    x"}},
      {"position of nothing is home", "abc\x1b[HX", {"Xbc"}},
      {"position with f", "\x1b[2;2fx", {"", " x"}},
      {"position stops at the edges", "\x1b[99;99Hx\x1b[0;0Hy",
       [] {
         // 99;99 stops at row 25, column 80, so 24 rows and 79 spaces come before the x; 0;0 then
         // counts as 1;1.
         std::vector<std::string> r(24, "");
         r[0] = "y";
         r.push_back(std::string(79, ' ') + "x");
         return r;
       }()},
      {"erase to the end of the line", "abcdef\x1b[3D\x1b[K", {"abc"}},
      {"erase to the cursor", "abcdef\x1b[3D\x1b[1K", {"    ef"}},
      {"erase the line", "abc\x1b[2Kd", {"   d"}},
      {"erase the screen and home", "abc\r\ndef\x1b[2Jx", {"x"}},
      {"erase below", "abc\r\ndef\r\nghi\x1b[2;2H\x1b[J", {"abc", "d"}},
      {"erase above", "abc\r\ndef\r\nghi\x1b[2;2H\x1b[1J", {"", "  f", "ghi"}},
      {"save and restore", "\x1b[sab\x1b[uX", {"Xb"}},
      {"ESC 7 and ESC 8",
       "\x1b"
       "7ab\x1b"
       "8X",
       {"Xb"}},
      {"an @X code draws nothing", "@X1Fa", {"a"}},
      {"lower-case x is text", "@x1Fa", {"@x1Fa"}},
      {"lower-case digit is text", "@X1fa", {"@X1fa"}},
      {"not hex", "@XG0", {"@XG0"}},
      {"an @ before a code", "@@X0Fa", {"@a"}},
      {"a code cut off by the end", "z@X0", {"z@X0"}},
      {"control glyphs", "\x01\x0e\x0f\x1a\x7f", {"☺♫☼→⌂"}},
      {"NUL and BEL draw nothing", std::string("a\0\ab", 4), {"ab"}},
      {"rows scroll out in order", numbered_input(30), numbered_rows(1, 30)},
      {"up stops at the top of the screen", numbered_input(30) + "\x1b[99AX", up_after_scroll},
      {"blank rows at the end are left out", "a\r\n\r\n \r\n", {"a"}},
      {"blank rows before text are kept", std::string(200, '\n') + "\rb", blank_run},
      {"blank rows past the screen at the end", "a" + std::string(100, '\n'), {"a"}},
      {"nothing", "", {}},
  };
  // The vectors must match in length too, so a case also fixes how many rows are handed on.
  for (const Case& row : cases) EXPECT_EQ(texts_of(grid_of(row.in)), row.rows) << row.name;
}

TEST(ScreenModel, Colours) {
  struct Case {
    const char* name;
    std::string in;
    Pen pen;  // of the cell of the last character
  };
  // Pens read fg, bg, bright, blink, with colours in SGR order, where blue is 4; an @X digit
  // counts blue as 1. In @X8E the 8 is blink over black, and E, 14, is bright (8) plus 6, the
  // yellow that SGR numbers 3.
  const Case cases[] = {
      {"@X1F bright white on blue", "@X1Fx", {7, 4, true, false}},
      {"@X8E yellow on black, blinking", "@X8Ex", {3, 0, true, true}},
      {"@X07 is the default", "@X1F@X07x", {}},
      {"SGR bold red on blue", "\x1b[1;31;44mx", {1, 4, true, false}},
      {"SGR alone resets", "\x1b[1;31mx\x1b[mx", {}},
      {"negative swaps", "\x1b[0;5;7;32;41mx", {1, 2, false, true}},
      {"negative off", "\x1b[7;32;41m\x1b[27mx", {2, 1, false, false}},
      {"@X resets negative", "\x1b[7m@X1Fx", {7, 4, true, false}},
      {"22 and 25", "\x1b[1;5;22;25mx", {}},
      {"39 and 49", "\x1b[33;43;39;49mx", {}},
      {"indexed colour skipped whole", "\x1b[38;5;1mx", {}},
      {"direct colour skipped whole", "\x1b[48;2;1;5;1mx", {}},
      {"colour after an indexed one", "\x1b[38;5;9;32mx", {2, 0, false, false}},
      {"unknown values do nothing", "\x1b[4;9;53;99;9999mx", {}},
      {"style A's title", "\x1b[0;1m\x1b[47m\x1b[34mx", {4, 7, true, false}},
  };
  for (const Case& row : cases) {
    const Grid grid = grid_of(row.in);
    ASSERT_FALSE(grid.empty()) << row.name;
    const Row& cells = grid.back();
    // Each input ends in an x, so the last used column is its cell.
    const Cell& last = cells[used_columns(cells) - 1];
    EXPECT_EQ(last.ch, 'x') << row.name;
    EXPECT_EQ(last.pen, row.pen) << row.name << ": " << describe(last);
  }
}

TEST(ScreenModel, EraseFillsInTheCurrentBackground) {
  const Grid grid = grid_of("\x1b[44m\x1b[2K");
  // The row holds no glyph and is still handed on: its blue background keeps it from being dropped
  // like the blank rows at the end of a grid.
  ASSERT_EQ(grid.size(), 1u);
  for (const Cell& cell : grid[0]) EXPECT_EQ(cell, (Cell{' ', {7, 4, false, false}}));
}

// The decoder takes the bytes in pieces of any size: every cut of a
// bulletin rich in sequences and codes gives the same screen.
TEST(ScreenModel, PiecesOfAnySizeDrawTheSame) {
  // Some cuts fall inside @X codes, escape sequences and the CR LF. The final @ could start a
  // code, so it can be drawn only once the input has ended.
  const std::string in =
      "@X1Fab@X0\x1b[1;31mc\x1b]0;title\x07"
      "d\x1bP1$q\x1b\\e\x1b[3;4H@@X8Ef\x1b[2Ag\r\n"
      "\x1b[16C\x1b[47m\xdc\xdf@";
  const Grid whole = grid_of(in);
  // The letters a to e and g land in row 1, the @ and f in row 3, and the half blocks in row 2
  // after the CR LF.
  ASSERT_EQ(texts_of(whole).size(), 3u);
  // The cuts at 0 and at the full size each feed one empty piece.
  for (std::size_t cut = 0; cut <= in.size(); ++cut) {
    const std::string_view v(in);
    EXPECT_EQ(grid_difference(grid_of_pieces({v.substr(0, cut), v.substr(cut)}), whole), "")
        << "cut at " << cut;
  }
  std::vector<std::string_view> bytes;
  // substr of a view points into `in`; substr of the string would be a temporary and leave the
  // view dangling.
  for (std::size_t i = 0; i < in.size(); ++i) bytes.push_back(std::string_view(in).substr(i, 1));
  EXPECT_EQ(grid_difference(grid_of_pieces(bytes), whole), "") << "byte by byte";
}

}  // namespace
}  // namespace mirzel::testing
