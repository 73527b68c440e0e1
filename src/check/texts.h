// How mirzel-check looks at the texts of a configuration: bytes made
// visible, UTF-8 told from code page 437, blanks around a value, and the
// name rule a path breaks, in words.
#ifndef MIRZEL_CHECK_TEXTS_H_
#define MIRZEL_CHECK_TEXTS_H_

#include <string>
#include <string_view>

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

// Which name rule `path` breaks, in words ("it holds '*'", "the name
// \"A.B.C\" holds more than one dot"); empty when none of those does.
std::string broken_name_rule(std::string_view path);

}  // namespace mirzel

#endif  // MIRZEL_CHECK_TEXTS_H_
