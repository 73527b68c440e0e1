// The year of a log line, from the clock.
#include "stamp/log_year.h"

#include <cstdint>

namespace mirzel {
namespace {

// `t`'s month, day and time of day in `year`, in seconds since 1970 as if
// the clock had no time zone: enough to tell which of two local times is
// later, and by how much.
std::int64_t seconds_in(const LocalTime& t, int year) {
  return days_since_epoch(year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

// The latest of `top`, `top - step`, ... (four centuries of them at most)
// in which `when` exists and is no more than a day after `now`.
std::optional<LocalTime> latest_fitting(LocalTime when, const LocalTime& now, int top, int step) {
  const std::int64_t limit = seconds_in(now, now.year) + kAheadOfTheClockSeconds;
  for (int year = top; year > top - 400; year -= step) {
    if (when.day < 1 || when.day > days_in_month(year, when.month)) continue;
    if (seconds_in(when, year) > limit) continue;
    when.year = year;
    when.weekday = weekday_of(year, when.month, when.day);
    return when;
  }
  return std::nullopt;
}

}  // namespace

std::optional<LocalTime> in_latest_year(LocalTime when, const LocalTime& now) {
  return latest_fitting(when, now, now.year + 1, 1);
}

std::optional<LocalTime> in_latest_year_ending(LocalTime when, int two_digits,
                                               const LocalTime& now) {
  if (two_digits < 0 || two_digits > 99) return std::nullopt;
  const int next = now.year + 1;
  return latest_fitting(when, now, next - ((next - two_digits) % 100 + 100) % 100, 100);
}

}  // namespace mirzel
