// The year a mailer's log line leaves out (binkd writes none, qico two
// digits), put back from the clock.
#ifndef MIRZEL_STAMP_LOG_YEAR_H_
#define MIRZEL_STAMP_LOG_YEAR_H_

#include <optional>

#include "stamp/stamp.h"

namespace mirzel {

// How far a line's time may be after the clock's and still be of this
// year: a line written just before the clock was set back (an hour at the
// end of summer time, or a step of NTP) is ahead of the clock by as much.
inline constexpr int kAheadOfTheClockSeconds = 24 * 60 * 60;

// `when` (month, day and time of day) in the latest year that puts it no
// more than kAheadOfTheClockSeconds after `now`, its weekday filled in; a
// 29 February goes back to the latest leap year. None only for a day no
// year has.
std::optional<LocalTime> in_latest_year(LocalTime when, const LocalTime& now);

// The same among the years whose last two digits are `two_digits` (0 to
// 99); none when the day is in none of them ("29 Feb 25").
std::optional<LocalTime> in_latest_year_ending(LocalTime when, int two_digits,
                                               const LocalTime& now);

}  // namespace mirzel

#endif  // MIRZEL_STAMP_LOG_YEAR_H_
