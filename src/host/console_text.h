// How bytes read from a file are shown on a terminal: every byte that a
// terminal would take as a command is spelled out instead, as cat -v
// spells it, so that a line from a log can show but never steer.
//
// The controls are the same wherever mirzel writes to a terminal: C0 but
// TAB (ESC among them), DEL and C1. The run's console is code page 437,
// where a C1 control is one byte (0x9B is CSI); the tools write UTF-8,
// where it is a character (C2 9B is CSI) and a byte of 0x80 to 0x9F is
// part of a letter when it continues one.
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

// `text` with each byte as spell_byte shows it: code page 437 text.
std::string spelled(std::string_view text);

// As utf8_length_at (host/utf8.h), but 0 also for a control character (C0 but TAB, DEL,
// C1): the length of a character a terminal shows.
std::size_t shown_utf8_length_at(std::string_view text, std::size_t at);

enum class LineEnds {
  kSpelled,  // LF is spelled "^J", as every other C0 control
  kKept,     // LF goes out as it is: text of several lines
};

// How the text at `at` of `text` shows on a UTF-8 terminal: a character
// it shows as it is, a control spelled as spell_byte spells its byte (C2
// 9B, CSI, as "M-^["), and a byte that begins no character as spell_byte
// shows it. `used` bytes of `text` show as the `length` bytes of `shown`.
struct Utf8Spelling {
  std::size_t used = 0;
  std::size_t length = 0;
  char shown[kMaxSpelling] = {};
};
Utf8Spelling spell_utf8_at(std::string_view text, std::size_t at, LineEnds line_ends);

// `text` as spell_utf8_at shows it. What spelled() or this has made shows
// the same once more.
std::string spelled_utf8(std::string_view text, LineEnds line_ends = LineEnds::kSpelled);

}  // namespace mirzel

#endif  // MIRZEL_HOST_CONSOLE_TEXT_H_
