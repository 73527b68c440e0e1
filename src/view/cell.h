// One cell of a caller's 80-column code page 437 screen: the character and
// the colours it shows in, and the row that holds 80 of them.
#ifndef MIRZEL_VIEW_CELL_H_
#define MIRZEL_VIEW_CELL_H_

#include <array>
#include <cstdint>

namespace mirzel {

inline constexpr int kColumns = 80;
// The rows of a caller's screen: what the screen keeps at once, and how far
// up the cursor may go (see Screen).
inline constexpr int kScreenRows = 25;

// Colours are ECMA-48 numbers: 0 black, 1 red, 2 green, 3 brown, 4 blue,
// 5 magenta, 6 cyan, 7 light grey; `bright` is the high half of the
// foreground (bold), `blink` the high bit of the background.
struct Pen {
  std::uint8_t fg = 7;
  std::uint8_t bg = 0;
  bool bright = false;
  bool blink = false;
  friend bool operator==(const Pen&, const Pen&) = default;
};

// `ch` is a code page 437 byte; 0x20 is a blank. Control bytes 0x01-0x1F
// and 0x7F stand for their code page 437 glyphs (0x01 the smiling face).
struct Cell {
  std::uint8_t ch = ' ';
  Pen pen;
  friend bool operator==(const Cell&, const Cell&) = default;
};

using Row = std::array<Cell, kColumns>;

// PC attribute colour numbers (1 blue, 4 red) to ECMA-48 ones (1 red,
// 4 blue) and back: the order of the three colour bits is reversed.
constexpr std::uint8_t swap_red_blue(unsigned colour) {
  return static_cast<std::uint8_t>(((colour & 1) << 2) | (colour & 2) | ((colour & 4) >> 2));
}

// A SPACE shows no foreground: only its background and blink can be seen.
constexpr bool shows_ink(std::uint8_t ch) { return ch != ' '; }

// True when `a` and `b` look the same on the screen.
constexpr bool looks_same(const Cell& a, const Cell& b) {
  if (a.ch != b.ch || a.pen.bg != b.pen.bg || a.pen.blink != b.pen.blink) return false;
  return !shows_ink(a.ch) || (a.pen.fg == b.pen.fg && a.pen.bright == b.pen.bright);
}

// True for a cell that looks like one nothing was ever written to:
// looks_same(cell, Cell{}), spelled out for the loops that ask it of every
// cell.
constexpr bool is_blank(const Cell& cell) {
  return cell.ch == ' ' && cell.pen.bg == 0 && !cell.pen.blink;
}

// The number of cells of `row` up to and including the last one that is
// not blank; the cells from `width` on are known to be blank.
constexpr int used_columns(const Row& row, int width = kColumns) {
  int n = width;
  while (n > 0 && is_blank(row[n - 1])) --n;
  return n;
}

}  // namespace mirzel

#endif  // MIRZEL_VIEW_CELL_H_
