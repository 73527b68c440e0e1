// mirzel-stamp: the one DOS text line that a run reads as a network's
// latest mail run, with the time where the log kind cuts it.
#ifndef MIRZEL_STAMP_STAMP_H_
#define MIRZEL_STAMP_STAMP_H_

#include <string>
#include <string_view>

namespace mirzel {

// A moment of local time, as the clock shows it.
struct LocalTime {
  int year = 0;     // e.g. 2026
  int month = 1;    // 1 to 12
  int day = 1;      // 1 to 31
  int hour = 0;     // 0 to 23
  int minute = 0;   // 0 to 59
  int second = 0;   // 0 to 60
  int weekday = 0;  // 0 is Sunday
};

inline constexpr std::string_view kDefaultWords = "Mail run complete";

// Kind P: the 24 bytes "Mon Dec 21 02:15:07 2026" (a day below 10 after
// a SPACE), English names whatever the locale.
std::string kind_p_date(const LocalTime& t);

// Kind R: "(2026-12-21 02:15)", whose last 17 bytes less the closing
// parenthesis are what a run cuts.
std::string kind_r_date(const LocalTime& t);

// `words`, a SPACE unless they are empty, the date of `kind` ('P' or
// 'R'), CR LF.
std::string stamp_line(char kind, std::string_view words, const LocalTime& t);

// True when `words` can stand in a line: no CR, LF, NUL or 0x1A byte, which
// would end or cut it.
bool words_fit_a_line(std::string_view words);

}  // namespace mirzel

#endif  // MIRZEL_STAMP_STAMP_H_
