// Turning a bulletin into what a code page 437 terminal shows.
#include "view/view.h"

namespace mirzel {
namespace {

constexpr char kEsc = '\x1b';
constexpr std::string_view kReset = "\x1b[0m";

// PC colour numbers (blue is 1, red is 4) as ECMA-48 numbers (red is 1,
// blue is 4).
constexpr char kAnsiOfPc[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The length of the "@X" code at `at`, 0 when there is none. The digits
// are upper-case, as the hosts that read these codes want them.
std::size_t colour_code_at(std::string_view text, std::size_t at) {
  if (text.size() - at < 4 || text[at] != '@' || text[at + 1] != 'X') return 0;
  return hex_value(text[at + 2]) >= 0 && hex_value(text[at + 3]) >= 0 ? 4 : 0;
}

// The length of the escape sequence at `at`: a control sequence (ESC [,
// parameter and intermediate bytes, one final byte) or ESC and one byte;
// one cut short by the end of the text runs to the end.
std::size_t sequence_at(std::string_view text, std::size_t at) {
  std::size_t i = at + 1;
  if (i >= text.size()) return 1;
  if (text[i] != '[') return 2;
  ++i;
  while (i < text.size() && static_cast<unsigned char>(text[i]) >= 0x20 &&
         static_cast<unsigned char>(text[i]) <= 0x3F) {
    ++i;
  }
  if (i < text.size() && static_cast<unsigned char>(text[i]) >= 0x40 &&
      static_cast<unsigned char>(text[i]) <= 0x7E) {
    ++i;
  }
  return i - at;
}

// For a cursor-forward sequence, the columns it moves; else -1.
long cursor_forward(std::string_view sequence) {
  if (sequence.size() < 3 || sequence[1] != '[' || sequence.back() != 'C') return -1;
  long n = 0;
  for (const char c : sequence.substr(2, sequence.size() - 3)) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
    if (n > 1000) return -1;
  }
  return n == 0 ? 1 : n;
}

}  // namespace

std::optional<ColorMode> color_mode(std::string_view word) {
  if (word == "auto") return ColorMode::kAuto;
  if (word == "always") return ColorMode::kAlways;
  if (word == "never") return ColorMode::kNever;
  return std::nullopt;
}

std::string sgr_of_attribute(unsigned attribute) {
  const unsigned fg = attribute & 0xF;
  const unsigned bg = (attribute >> 4) & 0xF;
  std::string out = "\x1b[0;";
  if (fg & 8) out += "1;";
  if (bg & 8) out += "5;";
  out += '3';
  out += kAnsiOfPc[fg & 7];
  out += ";4";
  out += kAnsiOfPc[bg & 7];
  out += 'm';
  return out;
}

std::string render(std::string_view bulletin, bool colour, Cp437& cp437) {
  std::string out;
  out.reserve(bulletin.size() * 2);
  std::size_t text_start = 0;
  std::size_t i = 0;
  auto flush_text = [&] { cp437.append_utf8(bulletin.substr(text_start, i - text_start), out); };
  while (i < bulletin.size()) {
    if (const std::size_t code = colour_code_at(bulletin, i); code != 0) {
      flush_text();
      if (colour) {
        out += sgr_of_attribute(
            static_cast<unsigned>(hex_value(bulletin[i + 2]) * 16 + hex_value(bulletin[i + 3])));
      }
      i += code;
      text_start = i;
    } else if (bulletin[i] == kEsc) {
      flush_text();
      const std::string_view sequence = bulletin.substr(i, sequence_at(bulletin, i));
      if (colour) {
        out.append(sequence);
      } else if (const long columns = cursor_forward(sequence); columns > 0) {
        out.append(static_cast<std::size_t>(columns), ' ');
      }
      i += sequence.size();
      text_start = i;
    } else {
      ++i;
    }
  }
  flush_text();
  if (colour) out += kReset;
  return out;
}

}  // namespace mirzel
