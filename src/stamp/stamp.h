// mirzel-stamp: the one DOS text line that a run reads as a network's
// latest mail run, with the time where the log kind cuts it, and the
// calendar sums the line and the times given on the command line need.
#ifndef MIRZEL_STAMP_STAMP_H_
#define MIRZEL_STAMP_STAMP_H_

#include <cstdint>
#include <optional>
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

  friend bool operator==(const LocalTime&, const LocalTime&) = default;
};

// The words a stamp of `kind` ('P' or 'R') carries when none are given:
// "Mail run complete" for P, "Poll ended" for R.
std::string_view default_words(char kind);

// Kind P: the 24 bytes "Mon Dec 21 02:15:07 2026" (a day below 10 after
// a SPACE), English names whatever the locale.
std::string kind_p_date(const LocalTime& t);

// Kind R: "(2026-12-21 02:15)", whose last 17 bytes less the closing
// parenthesis are what a run cuts.
std::string kind_r_date(const LocalTime& t);

// The moment a time text that a run cut by `kind` ('P' or 'R') from such a
// stamp names: "Mon Dec 21 02:15:07 2026" for P (its weekday the date's),
// "2026-12-21 02:15" for R; none for any other text.
std::optional<LocalTime> time_of_text(char kind, std::string_view text);

// `words`, a SPACE unless they are empty, the date of `kind` ('P' or
// 'R'), CR LF.
std::string stamp_line(char kind, std::string_view words, const LocalTime& t);

// Why a run could not read `line` (a stamp line without its CR LF) as it
// was meant, in words for the sysop; empty when it can. A line longer than
// kMaxText bytes (input/line_reader.h) ends a run, and a control byte (0x00 to 0x1F, 0x7F)
// would end or cut the line, or reach the callers' terminals.
std::string line_fault(std::string_view line);

// The calendar, proleptic Gregorian.
bool is_leap_year(int year);
int days_in_month(int year, int month);  // 0 for a month outside 1 to 12
// True when the day is one of the month of that year and the time one a
// clock shows (a second of 60 is a leap second).
bool is_calendar_time(int year, int month, int day, int hour, int minute, int second);
// 1 to 12 for "Jan" to "Dec", the English names kind P and the mailers'
// logs write whatever the locale; none for any other text.
std::optional<int> month_named(std::string_view name);
int weekday_of(int year, int month, int day);  // 0 is Sunday
// Days from 1970-01-01 to the date, negative before it.
std::int64_t days_from_civil(int year, int month, int day);
// Seconds from 1970-01-01 00:00 to `t` as a clock shows it, with no time
// zone: what two clock readings of one zone are apart, a change of the
// clock aside.
std::int64_t clock_seconds(const LocalTime& t);

// A time as --at takes it: "YYYY-MM-DD HH:MM" or "YYYY-MM-DD HH:MM:SS" in
// local time (every field in range, the year 1000 to 9999), or "@SECONDS"
// since the epoch (decimal digits).
struct AtTime {
  std::optional<std::int64_t> epoch_seconds;  // set for "@SECONDS"
  LocalTime local;  // the fields written, and their weekday, for the other form
};

// The time `text` gives, or none when it has neither form.
std::optional<AtTime> parse_at(std::string_view text);

}  // namespace mirzel

#endif  // MIRZEL_STAMP_STAMP_H_
