// How bytes read from a file are shown on a terminal: every byte that a
// terminal would take as a command is spelled out instead, as cat -v
// spells it, so that a line from a log can show but never steer.
#ifndef MIRZEL_HOST_CONSOLE_TEXT_H_
#define MIRZEL_HOST_CONSOLE_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace mirzel {

// The longest spelling of one byte ("M-^[").
inline constexpr std::size_t kMaxSpelling = 4;

// Writes how byte `c` shows into `out` and returns its length: the byte
// itself for TAB and the printable bytes; "^@" to "^_" for the other C0
// controls (ESC is "^["), "^?" for DEL, and "M-^@" to "M-^_" for 0x80 to
// 0x9F, which a terminal may read as C1 controls (0x9B is CSI).
std::size_t spell_byte(unsigned char c, char out[kMaxSpelling]);

// `text` with each byte as spell_byte shows it.
std::string spelled(std::string_view text);

}  // namespace mirzel

#endif  // MIRZEL_HOST_CONSOLE_TEXT_H_
