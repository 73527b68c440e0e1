// The fields at the head of a mailer's log line, as binkd and qico write
// them: numbers of two digits (a day's may start with a SPACE) and the
// number of the process that logged the line.
#ifndef MIRZEL_STAMP_LOG_FIELDS_H_
#define MIRZEL_STAMP_LOG_FIELDS_H_

#include <cstddef>
#include <optional>
#include <string_view>

namespace mirzel {

// A process number of more digits is no mailer's.
inline constexpr std::size_t kLongestPid = 10;

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The number of the two digits at `text[at]`, or of a SPACE and a digit
// when `space_first`; none for anything else. Both bytes must be in `text`.
inline std::optional<int> two_digits(std::string_view text, std::size_t at,
                                     bool space_first = false) {
  const char tens = text[at], ones = text[at + 1];
  if (!is_digit(ones) || !(is_digit(tens) || (space_first && tens == ' '))) return std::nullopt;
  return (tens == ' ' ? 0 : tens - '0') * 10 + (ones - '0');
}

}  // namespace mirzel

#endif  // MIRZEL_STAMP_LOG_FIELDS_H_
