// The forms in the colour codes hosts read themselves: pipe codes (|07)
// and Synchronet's Ctrl-A codes, both in code page 437 with CR LF.
#include <string>

#include "view/writers.h"

namespace mirzel {
namespace {

constexpr char kCtrlA = '\x01';

bool is_digit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// What sets the colours in one form.
class Codes {
 public:
  virtual ~Codes() = default;
  // The codes that take a host from `from` to `to`.
  virtual std::string change(const Pen& from, const Pen& to) const = 0;
  // Codes that change nothing, to stand between two characters that a host
  // would otherwise read as a code.
  virtual std::string neutral(const Pen& pen) const = 0;
  // The code of a text byte that the form reads as its own, when the form
  // has one ("" when it has none).
  virtual std::string literal(std::uint8_t ch) const = 0;
  // True when the cells from `at` would be read as a code that the form
  // has no way to keep as text.
  virtual bool unsayable_text_at(const Row& cells, int used, int at) const = 0;
  virtual std::string_view unsayable_words() const = 0;
};

// |00-|15 the foreground, |16-|23 the background, |24-|31 the background
// with blink (a high background), in PC colour numbers.
class PipeCodes final : public Codes {
 public:
  std::string change(const Pen& from, const Pen& to) const override {
    std::string out;
    if (from.fg != to.fg || from.bright != to.bright) out += foreground(to);
    if (from.bg != to.bg || from.blink != to.blink) {
      out += code(16 + swap_red_blue(to.bg) + (to.blink ? 8 : 0));
    }
    return out;
  }
  std::string neutral(const Pen& pen) const override { return foreground(pen); }
  std::string literal(std::uint8_t) const override { return ""; }
  bool unsayable_text_at(const Row& cells, int used, int at) const override {
    return at + 2 < used && cells[at].ch == '|' && is_digit(cells[at + 1].ch) &&
           is_digit(cells[at + 2].ch);
  }
  std::string_view unsayable_words() const override {
    return "pipe codes have no way to write \"|\" before two digits; written with the colour "
           "code of the foreground between them, which hosts that read codes from left to right "
           "show as the text";
  }

 private:
  static std::string code(int n) {
    return {'|', static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
  }
  static std::string foreground(const Pen& pen) {
    return code(swap_red_blue(pen.fg) + (pen.bright ? 8 : 0));
  }
};

// Ctrl-A and K R G Y B M C W the foreground, 0-7 the background (both in
// ECMA-48 order), H high intensity, I blink, N normal; Ctrl-A A is a
// Ctrl-A. Every change sets all of it, from N on.
class CtrlACodes final : public Codes {
 public:
  std::string change(const Pen&, const Pen& to) const override { return neutral(to); }
  std::string neutral(const Pen& pen) const override {
    std::string out = {
        kCtrlA, 'N', kCtrlA, "KRGYBMCW"[pen.fg], kCtrlA, static_cast<char>('0' + pen.bg)};
    if (pen.bright) out += {kCtrlA, 'H'};
    if (pen.blink) out += {kCtrlA, 'I'};
    return out;
  }
  std::string literal(std::uint8_t ch) const override {
    return ch == kCtrlA ? std::string{kCtrlA, 'A'} : "";
  }
  bool unsayable_text_at(const Row&, int, int) const override { return false; }
  std::string_view unsayable_words() const override { return ""; }
};

class CodeWriter final : public Writer {
 public:
  CodeWriter(std::unique_ptr<Codes> codes, ByteSink& out, Warnings& warnings)
      : codes_(std::move(codes)), out_(out), warnings_(warnings) {}

  // The host's colours before the bulletin are whatever it showed last.
  void begin() override { out_.append(codes_->neutral(pen_)); }

  void row(std::uint64_t number, const Row& cells) override {
    line_.clear();
    const int used = used_columns(cells);
    for (int c = 0; c < used; ++c) {
      const Pen next = pen_for(cells[c], pen_);
      if (next != pen_) {
        line_ += codes_->change(pen_, next);
        pen_ = next;
      }
      write_text(number, cells, used, c);
    }
    if (pen_ != Pen{}) {
      line_ += codes_->change(pen_, Pen{});
      pen_ = Pen{};
    }
    line_ += "\r\n";
    out_.append(line_);
  }

 private:
  void write_text(std::uint64_t number, const Row& cells, int used, int c) {
    const std::uint8_t ch = cells[c].ch;
    if (const std::string code = codes_->literal(ch); !code.empty()) {
      line_ += code;
    } else if (ch < 0x20 || ch == 0x7F) {
      line_ += kControlStandIn;
      warnings_.cannot_say(number, c + 1, control_glyph_words(ch));
    } else {
      line_ += static_cast<char>(ch);
      if (colour_code_text_at(cells, used, c)) {
        line_ += codes_->neutral(pen_);
      } else if (codes_->unsayable_text_at(cells, used, c)) {
        line_ += codes_->neutral(pen_);
        warnings_.cannot_say(number, c + 1, codes_->unsayable_words());
      }
    }
  }

  const std::unique_ptr<Codes> codes_;
  ByteSink& out_;
  Warnings& warnings_;
  Pen pen_;
  std::string line_;
};

}  // namespace

std::unique_ptr<Writer> code_writer(Format format, ByteSink& out, Warnings& warnings) {
  std::unique_ptr<Codes> codes;
  if (format == Format::kPipe) {
    codes = std::make_unique<PipeCodes>();
  } else {
    codes = std::make_unique<CtrlACodes>();
  }
  return std::make_unique<CodeWriter>(std::move(codes), out, warnings);
}

}  // namespace mirzel
