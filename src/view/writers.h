// The forms a screen is written in: the terminal's view of it, and the
// bulletin in the codes of each host (ANSI, UTF-8, pipe codes, Ctrl-A
// codes, a web page, plain text).
#ifndef MIRZEL_VIEW_WRITERS_H_
#define MIRZEL_VIEW_WRITERS_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "view/host_codes.h"
#include "view/screen.h"
#include "view/warnings.h"

namespace mirzel {

// Where a writer's bytes go; each row comes as one piece.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void append(std::string_view bytes) = 0;
};

class StringSink final : public ByteSink {
 public:
  void append(std::string_view bytes) override { bytes_ += bytes; }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// A writer takes the rows of one screen between begin() and end().
class Writer : public RowSink {
 public:
  virtual void begin() {}
  virtual void end() {}
};

enum class Format {
  kAnsi,   // code page 437, ECMA-48 SGR, CR LF
  kUtf8,   // the same in UTF-8
  kPipe,   // code page 437, pipe codes (|07), CR LF
  kCtrlA,  // code page 437, Synchronet's Ctrl-A codes, CR LF
  kHtml,   // one page of HTML in UTF-8
  kText,   // UTF-8, no colour, CR LF
};

// "ansi", "utf8", "pipe", "ctrl-a", "html" or "text".
std::optional<Format> format_named(std::string_view name);

// Every form begins in the default rendition and ends each row in it, so a
// row's colour never spills over a line end. Trailing cells that look
// blank are left out of each row. `title` names the page of kHtml.
std::unique_ptr<Writer> export_writer(Format format, ByteSink& out, Warnings& warnings,
                                      std::string_view title);

// The screen for a UTF-8 terminal or a pager: each row as characters (with
// SGR when `colour`) and a LF; nothing moves the cursor. UTF-8 says every
// glyph: nothing goes to `warnings`.
std::unique_ptr<Writer> terminal_writer(bool colour, ByteSink& out, Warnings& warnings);

// --- shared by the writers ---

// The SGR sequence that sets `pen` whole: ESC [ 0 m for the default pen.
// put_sgr() writes it at `out` (at most kSgrBytes) and gives the end.
inline constexpr std::size_t kSgrBytes = 14;  // ESC [ 0 ; 1 ; 5 ; 3 7 ; 4 7 m
char* put_sgr(const Pen& pen, char* out);
std::string sgr_of(const Pen& pen);

// The pen a row goes on with to draw `cell` after `current`: a SPACE keeps
// the foreground, which it does not show.
inline Pen pen_for(const Cell& cell, const Pen& current) {
  Pen next = cell.pen;
  if (!shows_ink(cell.ch)) {
    next.fg = current.fg;
    next.bright = current.bright;
  }
  return next;
}

// The most bytes any form writes for one row, line end included.
inline constexpr std::size_t kRowBytes = 8192;

// How a form writes the text of a cell, as far as host codes go.
enum class TextKind {
  kCp437,       // the byte; a control byte's glyph as kControlStandIn
  kCp437CtrlA,  // the same, but a Ctrl-A glyph as a Ctrl-A code
  kUtf8,        // the glyph in UTF-8: no glyph is a control character
};

// The text of a row as a host reads it in a form: what the form writes for
// each cell, before the codes of its own colours.
class HostText final {
 public:
  HostText(const Row& cells, int used, TextKind kind);

  // True when the text from cell `c` on reads as one of `codes`: the form
  // then writes a code that changes nothing after the cell, so that no
  // host reads one there, and `warnings` is told of row `row` and the
  // cell's column.
  bool breaks_after(int c, HostCodes codes, std::uint64_t row, Warnings& warnings) const {
    return may_begin_host_code(static_cast<std::uint8_t>(bytes_[c])) &&
           breaks_here(c, codes, row, warnings);
  }

 private:
  bool breaks_here(int c, HostCodes codes, std::uint64_t row, Warnings& warnings) const;

  char bytes_[kColumns];
  const int used_;
};

// What the code page 437 forms write for the glyph of a control byte
// (0x01-0x1F, 0x7F), which a terminal would act on, and the words of the
// warning.
inline constexpr char kControlStandIn = '?';
std::string control_glyph_words(std::uint8_t ch);

std::unique_ptr<Writer> sgr_writer(Format format, ByteSink& out, Warnings& warnings);
std::unique_ptr<Writer> code_writer(Format format, ByteSink& out, Warnings& warnings);
std::unique_ptr<Writer> html_writer(ByteSink& out, std::string_view title);

}  // namespace mirzel

#endif  // MIRZEL_VIEW_WRITERS_H_
