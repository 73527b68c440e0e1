// How mirzel-check words the bytes of a board: bytes made visible, UTF-8
// told from code page 437, blanks around a value, control bytes, the name
// rule a path breaks, and numbers as people read them.
#ifndef MIRZEL_CHECK_TEXTS_H_
#define MIRZEL_CHECK_TEXTS_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "host/path_name.h"

namespace mirzel {

// The text in double quotes; every byte outside printable ASCII is
// written as \xNN (lower-case hex), so "a<LF>" reads "a\x0a".
std::string visible(std::string_view text);

// True when every byte belongs to a well-formed UTF-8 sequence and at
// least one sequence is longer than a byte: text typed in UTF-8, which
// code page 437 shows as two or more characters per letter.
bool is_utf8_text(std::string_view text);

bool has_digit(std::string_view text);

// Words for the SPACE or TAB bytes that begin or end `text` ("a SPACE
// after it", "a TAB before it and a SPACE after it"); empty when none.
std::string blanks_around(std::string_view text);

// The control bytes of `text` that act on a terminal (below 0x20 but TAB
// and LF, and 0x7F), each once, in words: "\x1b (ESC), \x07 (BEL)"; empty
// when it holds none.
std::string control_bytes(std::string_view text);

// The rule of `check` that `path` breaks, in words ("it holds '*'", "the
// name \"A.B.C\" holds more than one dot"); empty for any other verdict.
std::string rule_words(std::string_view path, const PathCheck& check);

// 32767 as "32,767".
std::string grouped(std::uint64_t n);

}  // namespace mirzel

#endif  // MIRZEL_CHECK_TEXTS_H_
