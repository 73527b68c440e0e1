// The screen of a caller's ANSI-BBS terminal, 80 columns by 25 rows, as the
// bytes of a bulletin draw on it: the cursor, the rendition, and the rows
// handed on once no byte can change them any more.
#ifndef MIRZEL_VIEW_SCREEN_H_
#define MIRZEL_VIEW_SCREEN_H_

#include <cstddef>
#include <cstdint>
#include <span>

#include "view/cell.h"

namespace mirzel {

// Takes the rows of a screen, in order, each once.
class RowSink {
 public:
  virtual ~RowSink() = default;
  // Row `number` (1 for the first row of the input) is final; its cells
  // from `width` on are blank (as Cell{}), so used_columns(cells, width)
  // is its used part.
  virtual void row(std::uint64_t number, const Row& cells, int width) = 0;
};

// The screen keeps the 25 rows a caller sees. A line feed on the last row
// scrolls: the top row goes out to the sink and a blank row comes in at the
// bottom. So memory stays the same whatever the size of the input, and
// what a byte can reach is what it reaches on a caller's 25-row screen:
// cursor movement and erasing stop at its edges (row 1 is the top row
// still on the screen), and a row that has scrolled out never changes.
// Blank rows at the end of the input are not handed on.
//
// Writing in column 80 leaves the cursor there; the next character goes to
// column 1 of the next row (a CR or LF in between cancels that). Erasing
// fills with SPACE in the current background, as ANSI-BBS terminals do.
class Screen final {
 public:
  explicit Screen(RowSink& sink) : sink_(sink) {}
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // A character at the cursor, in the current rendition; the cursor moves
  // on. Inline: it is the work of nearly every byte of a bulletin.
  void print(std::uint8_t ch) {
    if (wrap_pending_) [[unlikely]] {
      column_ = 0;
      line_feed();
    }
    const int at = index(row_);
    rows_[at][column_] = Cell{ch, drawing_pen()};
    if (column_ >= extent_[at]) extent_[at] = static_cast<std::uint8_t>(column_ + 1);
    if (column_ == kColumns - 1) {
      wrap_pending_ = true;
    } else {
      ++column_;
    }
  }
  // Draws the bytes from `p` on for which `plain` holds, as print() would
  // one by one; gives back where it stopped (`end`, or the first byte not
  // plain).
  template <typename Plain>
  const std::uint8_t* print_while(const std::uint8_t* p, const std::uint8_t* end, Plain plain) {
    while (p != end && plain(*p)) {
      if (wrap_pending_) {
        column_ = 0;
        line_feed();
      }
      const int at = index(row_);
      Cell* const cells = rows_[at].data();
      const Pen pen = drawing_pen();
      int column = column_;
      while (p != end && column < kColumns && plain(*p)) cells[column++] = Cell{*p++, pen};
      if (column > extent_[at]) extent_[at] = static_cast<std::uint8_t>(column);
      // Written in column 80, the cursor stays there.
      if (column == kColumns) {
        column_ = kColumns - 1;
        wrap_pending_ = true;
      } else {
        column_ = column;
      }
    }
    return p;
  }
  void carriage_return();
  void line_feed();
  void backspace();
  // To the next multiple of 8 columns, at most column 80.
  void tab();
  // Moves of `n` (0 counts as 1), stopping at the edges of the screen.
  void cursor_up(int n);
  void cursor_down(int n);
  void cursor_forward(int n);
  void cursor_back(int n);
  // Row and column from 1 (0 counts as 1), clamped to the screen.
  void cursor_position(int row, int column);
  // ECMA-48 EL and ED: 0 from the cursor on, 1 up to the cursor, 2 all;
  // ED 2 also homes the cursor, as ANSI-BBS terminals do. Others: nothing.
  void erase_in_line(int mode);
  void erase_in_display(int mode);
  void save_cursor();
  void restore_cursor();
  // ECMA-48 SGR: 0, 1, 22 (bright), 5, 6, 25 (blink), 7, 27 (negative),
  // 30-37 and 39, 40-47 and 49; 38 and 48 are skipped with their colour
  // parameters; other values do nothing.
  void select_graphic_rendition(std::span<const int> params);
  // An "@X" code's attribute: background in the high nibble, foreground in
  // the low one, PC colour numbers; it sets the whole rendition.
  void colour_code(unsigned attribute);

  // Where the cursor is: the number the row will have when handed on, and
  // the column, both from 1.
  std::uint64_t cursor_row_number() const { return next_number_ + blank_rows_ + row_; }
  int cursor_column() const { return column_ + 1; }

  // Hands on the rows still on the screen, up to the last one that is not
  // blank. Nothing may be drawn after it.
  void finish();

 private:
  // The index in rows_ of row `screen_row` of the screen.
  int index(int screen_row) const {
    const int at = top_ + screen_row;
    return at < kScreenRows ? at : at - kScreenRows;
  }
  Row& line(int screen_row) { return rows_[index(screen_row)]; }
  // Fills cells [from, to) of screen row `r` with `blank`.
  void fill(int r, int from, int to, const Cell& blank);
  Pen drawing_pen() const {
    if (!negative_) return pen_;
    Pen pen = pen_;
    const std::uint8_t fg = pen.fg;
    pen.fg = pen.bg;
    pen.bg = fg;
    return pen;
  }
  void scroll_up();
  // Hands on `cells`, the row numbered next, blank from `width` on; blank
  // rows wait until a row that is not blank follows them.
  void hand_on(const Row& cells, int width);

  RowSink& sink_;
  Row rows_[kScreenRows] = {};
  // By index in rows_: the cells of a row from its extent on are as Cell{}
  // (written to never since the row came in, or with Cell{}).
  std::uint8_t extent_[kScreenRows] = {};
  int top_ = 0;                    // index in rows_ of the top row
  std::uint64_t next_number_ = 1;  // of the next row handed on
  std::uint64_t blank_rows_ = 0;   // blank rows waiting to be handed on
  int row_ = 0, column_ = 0;       // the cursor, from 0
  bool wrap_pending_ = false;
  int saved_row_ = 0, saved_column_ = 0;
  Pen pen_;
  bool negative_ = false;
};

}  // namespace mirzel

#endif  // MIRZEL_VIEW_SCREEN_H_
