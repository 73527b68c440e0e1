// The screen: cursor, rendition, erasing and scrolling.
#include "view/screen.h"

#include <algorithm>

namespace mirzel {
namespace {

// Keeps the rows as a ring: top_ names the stored row that is uppermost, so a scroll moves an
// index and not the cells. Cursor movements clamp to the screen and cancel a pending wrap, while
// erasing only fills cells. Rows leave through hand_on(), from a scroll or at the end from
// finish(), and blank ones are held back until something follows them.
constexpr int kLastRow = kScreenRows - 1;
constexpr int kLastColumn = kColumns - 1;

int at_least_one(int n) { return n < 1 ? 1 : n; }

}  // namespace

void Screen::carriage_return() {
  column_ = 0;
  wrap_pending_ = false;
}

// The column stays as it is. On the last row the cursor stays too, and the text moves up under it.
void Screen::line_feed() {
  wrap_pending_ = false;
  if (row_ == kLastRow) {
    scroll_up();
  } else {
    ++row_;
  }
}

void Screen::backspace() {
  wrap_pending_ = false;
  // After a character in column 80 the cursor is still on that column, so this steps to column 79.
  if (column_ > 0) --column_;
}

void Screen::tab() {
  wrap_pending_ = false;
  // From column_ 3 this gives 8 and from 8 it gives 16; from 72 on it would give 80, which is off
  // the row, so it stops at 79.
  column_ = std::min(kLastColumn, (column_ / 8 + 1) * 8);
}

void Screen::cursor_up(int n) {
  wrap_pending_ = false;
  row_ = std::max(0, row_ - at_least_one(n));
}

void Screen::cursor_down(int n) {
  wrap_pending_ = false;
  row_ = std::min(kLastRow, row_ + at_least_one(n));
}

void Screen::cursor_forward(int n) {
  wrap_pending_ = false;
  column_ = std::min(kLastColumn, column_ + at_least_one(n));
}

void Screen::cursor_back(int n) {
  wrap_pending_ = false;
  column_ = std::max(0, column_ - at_least_one(n));
}

void Screen::cursor_position(int row, int column) {
  wrap_pending_ = false;
  row_ = std::min(kLastRow, at_least_one(row) - 1);
  column_ = std::min(kLastColumn, at_least_one(column) - 1);
}

void Screen::erase_in_line(int mode) {
  if (mode < 0 || mode > 2) return;
  const int from = mode == 0 ? column_ : 0;
  // Mode 1 includes the cursor's own cell. `to` is the last cell erased, and fill() wants the one
  // after it, hence the + 1 below.
  const int to = mode == 1 ? column_ : kLastColumn;
  fill(row_, from, to + 1, Cell{' ', drawing_pen()});
}

void Screen::erase_in_display(int mode) {
  if (mode < 0 || mode > 2) return;
  const Cell blank{' ', drawing_pen()};
  // Whole rows only; for modes 0 and 1 the cursor's row is left to erase_in_line(). On the last
  // row mode 0 starts past the end and the loop does nothing. Erased rows are not handed on, so
  // their text never reaches the sink.
  const int from = mode == 0 ? row_ + 1 : 0;
  const int to = mode == 1 ? row_ - 1 : kLastRow;
  for (int r = from; r <= to; ++r) fill(r, 0, kColumns, blank);
  if (mode == 2) {
    row_ = column_ = 0;
    wrap_pending_ = false;
  } else {
    erase_in_line(mode);
  }
}

// Saves the position only, not the rendition. It is a place on the screen, so after a scroll it
// lies over different text.
void Screen::save_cursor() {
  saved_row_ = row_;
  saved_column_ = column_;
}

void Screen::restore_cursor() {
  wrap_pending_ = false;
  row_ = saved_row_;
  column_ = saved_column_;
}

void Screen::select_graphic_rendition(std::span<const int> params) {
  for (std::size_t i = 0; i < params.size(); ++i) {
    const int p = params[i];
    if (p == 0) {
      pen_ = Pen{};
      negative_ = false;
    } else if (p == 1) {
      pen_.bright = true;
    } else if (p == 22) {
      pen_.bright = false;
    } else if (p == 5 || p == 6) {
      pen_.blink = true;
    } else if (p == 25) {
      pen_.blink = false;
    } else if (p == 7 || p == 27) {
      // Kept apart from pen_, whose colours are swapped only in drawing_pen(). A second 7
      // therefore does not swap them back, and a colour set meanwhile lands in its proper half.
      negative_ = p == 7;
    } else if (p >= 30 && p <= 37) {
      pen_.fg = static_cast<std::uint8_t>(p - 30);
    } else if (p == 39) {
      pen_.fg = Pen{}.fg;
    } else if (p >= 40 && p <= 47) {
      pen_.bg = static_cast<std::uint8_t>(p - 40);
    } else if (p == 49) {
      pen_.bg = Pen{}.bg;
    } else if ((p == 38 || p == 48) && i + 1 < params.size()) {
      // An indexed (5;N) or direct (2;R;G;B) colour, which a PC screen
      // does not have: its parameters are not renditions of their own.
      if (params[i + 1] == 5) {
        // Stops on the last colour parameter, and the loop steps past it: in 38;5;1;44 the next
        // one read is 44, and the 5 and 1 set neither blink nor bright.
        i += 2;
      } else if (params[i + 1] == 2) {
        i += 4;
      }
    }
  }
}

// For 0x1E the foreground number is 6 with bright set, the background 1, and blink is off. PC
// numbers have red and blue the other way round from SGR, hence the swap.
void Screen::colour_code(unsigned attribute) {
  pen_.fg = swap_red_blue(attribute & 7);
  pen_.bright = (attribute & 0x08) != 0;
  pen_.bg = swap_red_blue((attribute >> 4) & 7);
  pen_.blink = (attribute & 0x80) != 0;
  negative_ = false;
}

void Screen::fill(int r, int from, int to, const Cell& blank) {
  const int at = index(r);
  std::fill(rows_[at].begin() + from, rows_[at].begin() + to, blank);
  // Default blanks need no larger extent, since cells past it already equal Cell{}; coloured ones
  // do.
  if (!(blank == Cell{}) && to > extent_[at]) extent_[at] = static_cast<std::uint8_t>(to);
}

void Screen::scroll_up() {
  const int at = index(0);
  // The row must go out before it is cleared, for the same storage becomes the new bottom row once
  // top_ moves on.
  hand_on(rows_[at], extent_[at]);
  // Only the cells up to the extent were ever written.
  std::fill(rows_[at].begin(), rows_[at].begin() + extent_[at], Cell{});
  extent_[at] = 0;
  top_ = (top_ + 1) % kScreenRows;
}

void Screen::hand_on(const Row& cells, int width) {
  // Most rows show something near their start.
  if (std::all_of(cells.begin(), cells.begin() + width,
                  [](const Cell& c) { return is_blank(c); })) {
    // A width of 0 also counts as blank. The row is only counted here, and gets its number when a
    // later row with content releases it.
    ++blank_rows_;
    return;
  }
  static const Row kBlank{};
  for (; blank_rows_ > 0; --blank_rows_) sink_.row(next_number_++, kBlank, 0);
  sink_.row(next_number_++, cells, width);
}

void Screen::finish() {
  // Blank rows after the last content are only counted, then dropped. The rows are not cleared, so
  // a second call would hand them on again.
  for (int r = 0; r < kScreenRows; ++r) hand_on(line(r), extent_[index(r)]);
  blank_rows_ = 0;
}

}  // namespace mirzel
