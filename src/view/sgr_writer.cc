// The forms coloured with ECMA-48 SGR (the ANSI file, its UTF-8 twin, the
// terminal's view) and the plain ones (text, the terminal without colour).
#include <optional>
#include <string>

#include "view/cp437.h"
#include "view/writers.h"

namespace mirzel {
namespace {

constexpr char kReset[] = "\x1b[0m";

// The number of cells of `cells` up to the last one that is not a SPACE.
int text_columns(const Row& cells) {
  int n = kColumns;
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
      : out_(out), warnings_(warnings), form_(form) {
    line_.reserve(kRowBytes);
  }

  void begin() override {
    if (form_.reset_first) out_.append(kReset);
  }

  void row(std::uint64_t number, const Row& cells) override {
    line_.clear();
    const int used = form_.colour ? used_columns(cells) : text_columns(cells);
    std::optional<HostText> text;
    if (form_.breaks_host_codes) {
      text.emplace(cells, used, form_.cp437 ? TextKind::kCp437 : TextKind::kUtf8);
    }
    for (int c = 0; c < used; ++c) {
      const Cell& cell = cells[c];
      if (form_.colour) {
        const Pen next = pen_for(cell, pen_);
        if (next != pen_) {
          pen_ = next;
          line_ += sgr_of(pen_);
        }
      }
      if (form_.cp437) {
        write_cp437(number, cell.ch, c);
      } else {
        append_glyph_utf8(cell.ch, line_);
      }
      // An SGR that changes nothing keeps the text from being read as a
      // code.
      if (text && text->breaks_after(c, kEveryHostCode, number, warnings_)) line_ += sgr_of(pen_);
    }
    if (pen_ != Pen{}) {
      pen_ = Pen{};
      line_ += kReset;
    }
    line_ += form_.line_end;
    out_.append(line_);
  }

 private:
  void write_cp437(std::uint64_t number, std::uint8_t ch, int c) {
    if (ch < 0x20 || ch == 0x7F) {
      // A terminal would act on the byte rather than show its glyph.
      line_ += kControlStandIn;
      warnings_.cannot_say(number, c + 1, control_glyph_words(ch));
      return;
    }
    line_ += static_cast<char>(ch);
  }

  ByteSink& out_;
  Warnings& warnings_;
  const SgrForm form_;
  Pen pen_;
  std::string line_;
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
