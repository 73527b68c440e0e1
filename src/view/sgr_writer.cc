// The forms coloured with ECMA-48 SGR (the ANSI file, its UTF-8 twin, the
// terminal's view) and the plain ones (text, the terminal without colour).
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

class SgrWriter final : public Writer {
 public:
  // `warnings` may be null when `cp437` is false: UTF-8 says every glyph.
  SgrWriter(ByteSink& out, Warnings* warnings, bool cp437, bool colour, std::string_view line_end,
            bool reset_first)
      : out_(out),
        warnings_(warnings),
        cp437_(cp437),
        colour_(colour),
        line_end_(line_end),
        reset_first_(reset_first) {}

  void begin() override {
    if (reset_first_) out_.append(kReset);
  }

  void row(std::uint64_t number, const Row& cells) override {
    line_.clear();
    const int used = colour_ ? used_columns(cells) : text_columns(cells);
    for (int c = 0; c < used; ++c) {
      const Cell& cell = cells[c];
      if (colour_) {
        const Pen next = pen_for(cell, pen_);
        if (next != pen_) {
          pen_ = next;
          line_ += sgr_of(pen_);
        }
      }
      if (cp437_) {
        write_cp437(number, cells, used, c);
      } else {
        append_glyph_utf8(cell.ch, line_);
      }
    }
    if (pen_ != Pen{}) {
      pen_ = Pen{};
      line_ += kReset;
    }
    line_ += line_end_;
    out_.append(line_);
  }

 private:
  void write_cp437(std::uint64_t number, const Row& cells, int used, int c) {
    const std::uint8_t ch = cells[c].ch;
    if (ch < 0x20 || ch == 0x7F) {
      // A terminal would act on the byte rather than show its glyph.
      line_ += kControlStandIn;
      warnings_->cannot_say(number, c + 1, control_glyph_words(ch));
      return;
    }
    line_ += static_cast<char>(ch);
    // A host that reads "@X" codes in ANSI files would take the text for
    // one; the SGR in between, which changes nothing, keeps it text.
    if (ch == '@' && colour_code_text_at(cells, used, c)) line_ += sgr_of(pen_);
  }

  ByteSink& out_;
  Warnings* const warnings_;
  const bool cp437_;
  const bool colour_;
  const std::string_view line_end_;
  const bool reset_first_;
  Pen pen_;
  std::string line_;
};

}  // namespace

std::unique_ptr<Writer> sgr_writer(Format format, ByteSink& out, Warnings& warnings) {
  if (format == Format::kText) {
    return std::make_unique<SgrWriter>(out, nullptr, false, false, "\r\n", false);
  }
  return std::make_unique<SgrWriter>(out, &warnings, format == Format::kAnsi, true, "\r\n", true);
}

std::unique_ptr<Writer> terminal_writer(bool colour, ByteSink& out) {
  return std::make_unique<SgrWriter>(out, nullptr, false, colour, "\n", false);
}

}  // namespace mirzel
