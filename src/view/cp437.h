// The glyphs of code page 437 as Unicode, and UTF-8.
#ifndef MIRZEL_VIEW_CP437_H_
#define MIRZEL_VIEW_CP437_H_

#include <array>
#include <cstdint>
#include <string>

#include "host/utf8.h"

namespace mirzel {

// The character a code page 437 screen shows for `byte`. The control bytes
// 0x01-0x1F and 0x7F have their glyphs (0x01 U+263A, 0x7F U+2302), so no
// result is a control character; 0x00 shows as U+0020, 0xFF as U+00A0.
char32_t cp437_glyph(std::uint8_t byte);

// The UTF-8 of a glyph: every glyph of code page 437 takes 1 to 3 bytes.
struct Utf8Glyph {
  char bytes[kMaxUtf8Bytes];  // the last ones past `size` are 0
  std::uint8_t size;
};

// The UTF-8 of the glyph of each byte, made at compile time.
extern const std::array<Utf8Glyph, 256> kUtf8Glyphs;

inline const Utf8Glyph& utf8_glyph(std::uint8_t byte) { return kUtf8Glyphs[byte]; }

// Appends the UTF-8 of the glyph of `byte`.
void append_glyph_utf8(std::uint8_t byte, std::string& out);

}  // namespace mirzel

#endif  // MIRZEL_VIEW_CP437_H_
