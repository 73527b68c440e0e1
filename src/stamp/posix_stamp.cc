// The local time, a file's size and the user's name, with Linux system calls.
#include "stamp/posix_stamp.h"

#include <errno.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace mirzel {
namespace {

// Reads the local clock and a file's size, and converts between epoch seconds and LocalTime in the
// time zone of the environment. Every conversion calls tzset first, since localtime_r need not
// reread TZ by itself. from_tm bridges the two layouts: struct tm counts years from 1900 and
// months from 0, so 126 and 11 become 2026 and 12. local_clock bundles the present time with
// local_time_at for code that takes a Clock.
LocalTime from_tm(const struct tm& tm) {
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
          tm.tm_min,         tm.tm_sec,     tm.tm_wday};
}

}  // namespace

LocalTime local_now() {
  ::tzset();
  const time_t now = ::time(nullptr);
  struct tm tm {};
  ::localtime_r(&now, &tm);
  return from_tm(tm);
}

std::optional<LocalTime> local_time_at(std::int64_t seconds) {
  ::tzset();
  const time_t when = static_cast<time_t>(seconds);
  struct tm tm {};
  if (::localtime_r(&when, &tm) == nullptr) return std::nullopt;
  return from_tm(tm);
}

std::optional<std::int64_t> seconds_of_local(const LocalTime& t) {
  ::tzset();
  struct tm tm {};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  // A negative value lets mktime work out from the zone's rules whether summer time is in force; 0
  // would shift a summer time by the zone's offset.
  tm.tm_isdst = -1;
  errno = 0;
  const time_t seconds = ::mktime(&tm);
  // The result -1 is also a real moment, one second before the epoch, so errno, cleared above, has
  // to tell the two apart.
  if (seconds == static_cast<time_t>(-1) && errno != 0) return std::nullopt;
  return static_cast<std::int64_t>(seconds);
}

Clock local_clock() { return {local_now(), local_time_at}; }

std::optional<LocalTime> local_time_of(const AtTime& at) {
  std::optional<LocalTime> t;
  if (at.epoch_seconds) {
    t = local_time_at(*at.epoch_seconds);
  } else {
    ::tzset();
    struct tm tm {};
    tm.tm_year = at.local.year - 1900;
    tm.tm_mon = at.local.month - 1;
    tm.tm_mday = at.local.day;
    tm.tm_hour = at.local.hour;
    tm.tm_min = at.local.minute;
    tm.tm_sec = at.local.second;
    tm.tm_isdst = -1;
    // mktime moves a time that a clock change skips; such a time was never
    // shown by the clock, so it is refused.
    errno = 0;
    if (::mktime(&tm) == static_cast<time_t>(-1) && errno != 0) return std::nullopt;
    if (tm.tm_hour != at.local.hour || tm.tm_min != at.local.minute || tm.tm_mday != at.local.day) {
      return std::nullopt;
    }
    t = from_tm(tm);
  }
  // Both forms pass here, since "@SECONDS" can name a year past 9999.
  if (!t || t->year < 1000 || t->year > 9999) return std::nullopt;
  return t;
}

std::optional<std::uint64_t> file_size(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace mirzel
