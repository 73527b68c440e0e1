// The UTF-8 form of a character, as the tools write text and read it.
#ifndef MIRZEL_HOST_UTF8_H_
#define MIRZEL_HOST_UTF8_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace mirzel {

// The longest UTF-8 form of a character.
inline constexpr std::size_t kMaxUtf8Bytes = 4;

// Writes the UTF-8 of `c`, a Unicode scalar value, to `out`; its length,
// 1 to 4 bytes.
constexpr std::size_t encode_utf8(char32_t c, char out[kMaxUtf8Bytes]) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

// Appends the UTF-8 of `c`, a Unicode scalar value.
inline void append_utf8(char32_t c, std::string& out) {
  char bytes[kMaxUtf8Bytes];
  out.append(bytes, encode_utf8(c, bytes));
}

// The length of the well-formed UTF-8 character at `at` of `text`: 1 for
// an ASCII byte, 2 to 4 for a longer one (no overlong form, no surrogate,
// nothing past U+10FFFF); 0 when none begins there.
std::size_t utf8_length_at(std::string_view text, std::size_t at);

}  // namespace mirzel

#endif  // MIRZEL_HOST_UTF8_H_
