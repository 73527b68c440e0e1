// The forms in the colour codes hosts read themselves: pipe codes (|07)
// and Synchronet's Ctrl-A codes, both in code page 437 with CR LF.
#include <string>

#include "view/writers.h"

namespace mirzel {
namespace {

constexpr char kCtrlA = '\x01';

// |00-|15 the foreground, |16-|23 the background, |24-|31 the background
// with blink (a high background), in PC colour numbers.
struct PipeCodes {
  // What the hosts of pipe codes act on, and the "@X" codes of the hosts
  // that also read those.
  static constexpr HostCodes kBroken = {HostCode::kPipeColour, HostCode::kPipeCode, HostCode::kMci,
                                        HostCode::kHeart, HostCode::kAtX};
  static constexpr TextKind kText = TextKind::kCp437;

  // The codes that take a host from `from` to `to`.
  static void change(const Pen& from, const Pen& to, std::string& out) {
    if (from.fg != to.fg || from.bright != to.bright) neutral(to, out);
    if (from.bg != to.bg || from.blink != to.blink) {
      code(16 + swap_red_blue(to.bg) + (to.blink ? 8 : 0), out);
    }
  }
  // A code that changes nothing: the foreground in force.
  static void neutral(const Pen& pen, std::string& out) {
    code(swap_red_blue(pen.fg) + (pen.bright ? 8 : 0), out);
  }
  // Pipe codes have no code of their own for a character.
  static bool literal(std::uint8_t, std::string&) { return false; }

  static void code(int n, std::string& out) {
    out += '|';
    out += static_cast<char>('0' + n / 10);
    out += static_cast<char>('0' + n % 10);
  }
};

// Ctrl-A and K R G Y B M C W the foreground, 0-7 the background (both in
// ECMA-48 order), H high intensity, I blink, N normal; Ctrl-A A is a
// Ctrl-A. Every change sets all of it, from N on.
struct CtrlACodes {
  static constexpr HostCodes kBroken = kSynchronetCodes;
  // A Ctrl-A glyph is written as a code, which ends any code around it.
  static constexpr TextKind kText = TextKind::kCp437CtrlA;

  static void change(const Pen&, const Pen& to, std::string& out) { neutral(to, out); }
  static void neutral(const Pen& pen, std::string& out) {
    const char codes[] = {
        kCtrlA, 'N', kCtrlA, "KRGYBMCW"[pen.fg], kCtrlA, static_cast<char>('0' + pen.bg)};
    out.append(codes, sizeof codes);
    if (pen.bright) out.append({kCtrlA, 'H'});
    if (pen.blink) out.append({kCtrlA, 'I'});
  }
  static bool literal(std::uint8_t ch, std::string& out) {
    if (ch != kCtrlA) return false;
    out.append({kCtrlA, 'A'});
    return true;
  }
};

template <class Codes>
class CodeWriter final : public Writer {
 public:
  CodeWriter(ByteSink& out, Warnings& warnings) : out_(out), warnings_(warnings) {
    line_.reserve(kRowBytes);
  }

  // The host's colours before the bulletin are whatever it showed last.
  void begin() override {
    line_.clear();
    Codes::neutral(pen_, line_);
    out_.append(line_);
  }

  void row(std::uint64_t number, const Row& cells, int width) override {
    line_.clear();
    const int used = used_columns(cells, width);
    const HostText text(cells, used, Codes::kText);
    for (int c = 0; c < used; ++c) {
      const Pen next = pen_for(cells[c], pen_);
      if (next != pen_) {
        Codes::change(pen_, next, line_);
        pen_ = next;
      }
      write_text(number, cells[c].ch, c);
      if (text.breaks_after(c, Codes::kBroken, number, warnings_)) Codes::neutral(pen_, line_);
    }
    if (pen_ != Pen{}) {
      Codes::change(pen_, Pen{}, line_);
      pen_ = Pen{};
    }
    line_ += "\r\n";
    out_.append(line_);
  }

 private:
  void write_text(std::uint64_t number, std::uint8_t ch, int c) {
    if (Codes::literal(ch, line_)) return;
    if (ch < 0x20 || ch == 0x7F) {
      line_ += kControlStandIn;
      warnings_.cannot_say(number, c + 1, control_glyph_words(ch));
      return;
    }
    line_ += static_cast<char>(ch);
  }

  ByteSink& out_;
  Warnings& warnings_;
  Pen pen_;
  std::string line_;
};

}  // namespace

std::unique_ptr<Writer> code_writer(Format format, ByteSink& out, Warnings& warnings) {
  if (format == Format::kPipe) return std::make_unique<CodeWriter<PipeCodes>>(out, warnings);
  return std::make_unique<CodeWriter<CtrlACodes>>(out, warnings);
}

}  // namespace mirzel
