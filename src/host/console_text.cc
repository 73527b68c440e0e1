// Caret spelling of control bytes.
#include "host/console_text.h"

namespace mirzel {

std::size_t spell_byte(unsigned char c, char out[kMaxSpelling]) {
  std::size_t n = 0;
  if (c >= 0x80 && c < 0xA0) {
    out[n++] = 'M';
    out[n++] = '-';
    c = static_cast<unsigned char>(c - 0x80);
  }
  if ((c < 0x20 && c != '\t') || c == 0x7F) {
    out[n++] = '^';
    out[n++] = c == 0x7F ? '?' : static_cast<char>(c + 0x40);
    return n;
  }
  out[n++] = static_cast<char>(c);
  return n;
}

std::string spelled(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  char spelling[kMaxSpelling];
  for (const char c : text)
    out.append(spelling, spell_byte(static_cast<unsigned char>(c), spelling));
  return out;
}

}  // namespace mirzel
