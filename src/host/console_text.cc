// Caret spelling of control bytes.
#include "host/console_text.h"

#include "host/utf8.h"

namespace mirzel {

// Spells control bytes in caret form, so that a terminal shows them. spell_byte turns one byte
// into its spelling; spelled applies it byte by byte, while spelled_utf8 advances through
// spell_utf8_at, which copies shown characters whole and leaves the rest to spell_byte.
std::size_t spell_byte(unsigned char c, char out[kMaxSpelling]) {
  std::size_t n = 0;
  if (c >= 0x80 && c < 0xA0) {
    out[n++] = 'M';
    out[n++] = '-';
    // 0x9B becomes 0x1B here, then 0x1B + 0x40 gives '[': "M-^[" fills all four bytes of `out`.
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

namespace {

// U+0080 to U+009F: C2 and a second byte of 0x80 to 0x9F.
bool is_c1_character(std::string_view text, std::size_t at, std::size_t length) {
  // The length is tested first, so the second byte is read only when there is one.
  return length == 2 && static_cast<unsigned char>(text[at]) == 0xC2 &&
         static_cast<unsigned char>(text[at + 1]) < 0xA0;
}

}  // namespace

std::size_t shown_utf8_length_at(std::string_view text, std::size_t at) {
  const std::size_t n = utf8_length_at(text, at);
  if (n == 1) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    return (c < 0x20 && c != '\t') || c == 0x7F ? 0 : 1;
  }
  return is_c1_character(text, at, n) ? 0 : n;
}

Utf8Spelling spell_utf8_at(std::string_view text, std::size_t at, LineEnds line_ends) {
  Utf8Spelling s;
  if (at >= text.size()) return s;
  if (const std::size_t n = shown_utf8_length_at(text, at); n != 0) {
    s.used = s.length = n;
    text.copy(s.shown, n, at);
    return s;
  }
  s.used = 1;
  if (text[at] == '\n' && line_ends == LineEnds::kKept) {
    s.shown[s.length++] = '\n';
    return s;
  }
  // A C1 character is spelled as its byte is in code page 437.
  if (is_c1_character(text, at, utf8_length_at(text, at))) s.used = 2;
  // The last byte used is the one spelled: 9B for C2 9B, or the single byte itself.
  s.length = spell_byte(static_cast<unsigned char>(text[at + s.used - 1]), s.shown);
  return s;
}

std::string spelled_utf8(std::string_view text, LineEnds line_ends) {
  std::string out;
  out.reserve(text.size());
  // `used` is at least 1 while `at` is inside the text, so each pass advances.
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Spelling s = spell_utf8_at(text, at, line_ends);
    out.append(s.shown, s.length);
    at += s.used;
  }
  return out;
}

}  // namespace mirzel
