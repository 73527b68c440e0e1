// The forms coloured with ECMA-48 SGR (the ANSI file, its UTF-8 twin, the
// terminal's view) and the plain ones (text, the terminal without colour).
#include <algorithm>
#include <cstring>
#include <string>

#include "view/cp437.h"
#include "view/writers.h"

namespace mirzel {
namespace {

constexpr char kReset[] = "\x1b[0m";  // the SGR of the default pen

// The number of cells of `cells` up to the last one that is not a SPACE;
// those from `width` on are blank.
int text_columns(const Row& cells, int width) {
  int n = width;
  while (n > 0 && cells[n - 1].ch == ' ') --n;
  return n;
}

// What sets one SGR form apart.
struct SgrForm {
  bool cp437 = false;         // code page 437, else UTF-8
  bool colour = false;        // SGR sequences, else the characters alone
  std::string_view line_end;  // what ends each row
  bool reset_first = false;   // an SGR 0 before the first row
  // The host codes broken in the text (see HostText); only a form with
  // colour has a code that changes nothing.
  bool breaks_host_codes = false;
};

class SgrWriter final : public Writer {
 public:
  SgrWriter(ByteSink& out, Warnings& warnings, const SgrForm& form)
      : out_(out), warnings_(warnings), form_(form) {}

  void begin() override {
    if (form_.reset_first) out_.append(kReset);
  }

  void row(std::uint64_t number, const Row& cells, int width) override {
    char* p = line_;
    const int used = form_.colour ? used_columns(cells, width) : text_columns(cells, width);
    if (!form_.breaks_host_codes) {
      p = write_cells<false>(number, cells, used, nullptr, p);
    } else if (form_.cp437) {
      const HostText text(cells, used, TextKind::kCp437);
      p = write_cells<true>(number, cells, used, &text, p);
    } else {
      const HostText text(cells, used, TextKind::kUtf8);
      p = write_cells<false>(number, cells, used, &text, p);
    }
    if (pen_ != Pen{}) {
      pen_ = Pen{};
      p = put_sgr(pen_, p);
    }
    p = std::copy(form_.line_end.begin(), form_.line_end.end(), p);
    out_.append(std::string_view(line_, static_cast<std::size_t>(p - line_)));
  }

 private:
  // The first `used` cells at `p`, in code page 437 or UTF-8, with their
  // colours when the form has them, and the host codes of `text` broken
  // when it is given.
  template <bool kCp437>
  char* write_cells(std::uint64_t number, const Row& cells, int used, const HostText* text,
                    char* p) {
    for (int c = 0; c < used; ++c) {
      const Cell& cell = cells[c];
      if (form_.colour) {
        const Pen next = pen_for(cell, pen_);
        if (next != pen_) {
          pen_ = next;
          p = put_sgr(pen_, p);
        }
      }
      if constexpr (kCp437) {
        p = write_cp437(number, cell.ch, c, p);
      } else {
        // All four bytes go; the next cell writes over those past the glyph.
        const Utf8Glyph& glyph = utf8_glyph(cell.ch);
        std::memcpy(p, glyph.bytes, sizeof glyph.bytes);
        p += glyph.size;
      }
      // An SGR that changes nothing keeps the text from being read as a
      // code.
      if (text != nullptr && text->breaks_after(c, kEveryHostCode, number, warnings_)) {
        p = put_sgr(pen_, p);
      }
    }
    return p;
  }

  char* write_cp437(std::uint64_t number, std::uint8_t ch, int c, char* p) {
    if (ch < 0x20 || ch == 0x7F) {
      // A terminal would act on the byte rather than show its glyph.
      *p++ = kControlStandIn;
      warnings_.cannot_say(number, c + 1, control_glyph_words(ch));
      return p;
    }
    *p++ = static_cast<char>(ch);
    return p;
  }

  // A change of colour, a glyph and an SGR that breaks a code a cell, the
  // reset and the line end a row.
  static_assert(kColumns * (2 * kSgrBytes + sizeof(Utf8Glyph::bytes)) + kSgrBytes + 2 <= kRowBytes);

  ByteSink& out_;
  Warnings& warnings_;
  const SgrForm form_;
  Pen pen_;
  char line_[kRowBytes];
};

}  // namespace

std::unique_ptr<Writer> sgr_writer(Format format, ByteSink& out, Warnings& warnings) {
  if (format == Format::kText) {
    return std::make_unique<SgrWriter>(out, warnings, SgrForm{.line_end = "\r\n"});
  }
  // The ANSI file and its UTF-8 twin are shown by every host: no code any
  // of them acts on stays in the text.
  return std::make_unique<SgrWriter>(out, warnings,
                                     SgrForm{.cp437 = format == Format::kAnsi,
                                             .colour = true,
                                             .line_end = "\r\n",
                                             .reset_first = true,
                                             .breaks_host_codes = true});
}

std::unique_ptr<Writer> terminal_writer(bool colour, ByteSink& out, Warnings& warnings) {
  return std::make_unique<SgrWriter>(out, warnings, SgrForm{.colour = colour, .line_end = "\n"});
}

}  // namespace mirzel
