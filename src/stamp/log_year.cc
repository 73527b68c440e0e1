// The year of a log line, from the clock.
#include "stamp/log_year.h"

namespace mirzel {
namespace {

// The latest of `top`, `top - step`, ... (four centuries of them at most)
// in which `when` exists and is no more than a day after `now`.
std::optional<LocalTime> latest_fitting(LocalTime when, const LocalTime& now, int top, int step) {
  const std::int64_t limit = clock_seconds(now) + kAheadOfTheClockSeconds;
  for (int year = top; year > top - 400; year -= step) {
    if (when.day < 1 || when.day > days_in_month(year, when.month)) continue;
    when.year = year;
    if (clock_seconds(when) > limit) continue;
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
