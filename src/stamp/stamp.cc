// The stamp line, what a run can read of it, and the calendar.
#include "stamp/stamp.h"

#include "input/line_reader.h"

namespace mirzel {
namespace {

// Builds stamp lines, parses their dates and the --at text back into LocalTime, and does the
// calendar arithmetic for both. stamp_line appends the date from kind_p_date or kind_r_date to the
// words, and time_of_text accepts the texts of those two formats by fixed byte positions, so they
// have to change together. Weekdays and clock_seconds both rest on the day count of
// days_from_civil. The name tables are in the order of LocalTime's numbers, with Sunday at 0 and
// January, month 1, at index 0.
constexpr const char* kDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// `value` in at least `width` digits, filled with `fill`.
std::string padded(int value, std::size_t width, char fill) {
  std::string digits = std::to_string(value);
  // The width is a minimum: a longer number is kept whole, so a five-digit year makes the date
  // longer than time_of_text accepts.
  if (digits.size() < width) digits.insert(0, width - digits.size(), fill);
  return digits;
}

// The number `text` holds when it is exactly `width` decimal digits.
std::optional<int> digits_of(std::string_view text, std::size_t width) {
  // The exact width also bounds the value: callers ask for four digits at most, so the sum below
  // cannot overflow.
  if (text.size() != width) return std::nullopt;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::string hex_byte(unsigned char c) {
  constexpr char kHex[] = "0123456789ABCDEF";
  return std::string("0x") + kHex[c >> 4] + kHex[c & 15];
}

}  // namespace

std::string_view default_words(char kind) {
  return kind == 'R' ? "Poll ended" : "Mail run complete";
}

std::string kind_p_date(const LocalTime& t) {
  // The double remainder keeps the index inside the table even for a negative weekday: -1 gives 6,
  // "Sat".
  std::string out = kDays[((t.weekday % 7) + 7) % 7];
  out += ' ';
  out += kMonths[((t.month - 1) % 12 + 12) % 12];
  out += ' ' + padded(t.day, 2, ' ') + ' ' + padded(t.hour, 2, '0') + ':' +
         padded(t.minute, 2, '0') + ':' + padded(t.second, 2, '0') + ' ' + padded(t.year, 4, '0');
  return out;
}

std::string kind_r_date(const LocalTime& t) {
  std::string out = "(";
  out += padded(t.year, 4, '0') + '-' + padded(t.month, 2, '0') + '-' + padded(t.day, 2, '0') +
         ' ' + padded(t.hour, 2, '0') + ':' + padded(t.minute, 2, '0') + ')';
  return out;
}

std::optional<LocalTime> time_of_text(char kind, std::string_view text) {
  LocalTime t;
  // Only second starts with a value, because kind R carries no seconds; the others stay empty
  // until their field parses.
  std::optional<int> year, month, day, hour, minute, second = 0;
  if (kind == 'P') {
    // "Mon Dec 21 02:15:07 2026", the day after a SPACE below 10.
    if (text.size() != 24 || text[3] != ' ' || text[7] != ' ' || text[10] != ' ' ||
        text[13] != ':' || text[16] != ':' || text[19] != ' ') {
      return std::nullopt;
    }
    std::optional<int> weekday;
    for (int i = 0; i < 7 && !weekday; ++i) {
      if (text.substr(0, 3) == kDays[i]) weekday = i;
    }
    month = month_named(text.substr(4, 3));
    // A day below 10 has a SPACE in its first column, so only the second is read; "07" is accepted
    // as well.
    day = text[8] == ' ' ? digits_of(text.substr(9, 1), 1) : digits_of(text.substr(8, 2), 2);
    hour = digits_of(text.substr(11, 2), 2);
    minute = digits_of(text.substr(14, 2), 2);
    second = digits_of(text.substr(17, 2), 2);
    year = digits_of(text.substr(20, 4), 4);
    // The date must be valid before its weekday is compared, and a weekday that contradicts the
    // date rejects the whole text.
    if (!weekday || !year || !month || !day || *day < 1 || *day > days_in_month(*year, *month) ||
        weekday_of(*year, *month, *day) != *weekday) {
      return std::nullopt;
    }
  } else if (kind == 'R') {
    // "2026-12-21 02:15"
    if (text.size() != 16 || text[4] != '-' || text[7] != '-' || text[10] != ' ' ||
        text[13] != ':') {
      return std::nullopt;
    }
    year = digits_of(text.substr(0, 4), 4);
    month = digits_of(text.substr(5, 2), 2);
    day = digits_of(text.substr(8, 2), 2);
    hour = digits_of(text.substr(11, 2), 2);
    minute = digits_of(text.substr(14, 2), 2);
  } else {
    return std::nullopt;
  }
  if (!year || !month || !day || !hour || !minute || !second ||
      !is_calendar_time(*year, *month, *day, *hour, *minute, *second)) {
    return std::nullopt;
  }
  t = {*year, *month, *day, *hour, *minute, *second, weekday_of(*year, *month, *day)};
  return t;
}

std::string stamp_line(char kind, std::string_view words, const LocalTime& t) {
  std::string line(words);
  if (!line.empty()) line += ' ';
  line += kind == 'R' ? kind_r_date(t) : kind_p_date(t);
  line += "\r\n";
  return line;
}

std::string line_fault(std::string_view line) {
  if (line.size() > kMaxText) {
    return "the line would be " + std::to_string(line.size()) + " bytes, and a run reads " +
           std::to_string(kMaxText) + " at most; shorten WORDS";
  }
  for (std::size_t i = 0; i < line.size(); ++i) {
    // Unsigned, so that bytes from 0x80 up do not turn negative and count as control bytes.
    const auto c = static_cast<unsigned char>(line[i]);
    if (c < 0x20 || c == 0x7f) {
      return "WORDS hold the control byte " + hex_byte(c) + " (at byte " + std::to_string(i + 1) +
             "), which would end or cut the line a run reads, or reach the callers' terminals";
    }
  }
  return {};
}

bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  constexpr int kDaysIn[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && is_leap_year(year) ? 29 : kDaysIn[month - 1];
}

bool is_calendar_time(int year, int month, int day, int hour, int minute, int second) {
  // The month needs no test of its own: days_in_month gives 0 for one outside 1 to 12, and no day
  // passes 1 <= day <= 0.
  return day >= 1 && day <= days_in_month(year, month) && hour >= 0 && hour <= 23 && minute >= 0 &&
         minute <= 59 && second >= 0 && second <= 60;
}

std::optional<int> month_named(std::string_view name) {
  for (int i = 0; i < 12; ++i) {
    if (name == kMonths[i]) return i + 1;
  }
  return std::nullopt;
}

std::int64_t days_from_civil(int year, int month, int day) {
  // Counted from March, so that the leap day ends a year.
  const int y = month <= 2 ? year - 1 : year;
  // Division rounds toward zero, so negative years are shifted first to round down: year -1 gives
  // era -1 and year_of_era 399, never a negative one.
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int year_of_era = y - era * 400;
  // March counts as month 0 and February as 11. The fraction gives the days before the month:
  // April is month 1, (153 + 2) / 5 = 31, the length of March.
  const int day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // 400 Gregorian years have 146097 days, and 719468 is the count from 0000-03-01 to 1970-01-01.
  // That day itself has era 4 and day_of_era 135080: 584388 + 135080 - 719468 = 0.
  return static_cast<std::int64_t>(era) * 146097 + day_of_era - 719468;
}

// Adding 4 puts day 0 on Thursday with Sunday as 0. The second remainder serves dates before 1970:
// 1969-12-31 is day -1, which gives 3, Wednesday.
int weekday_of(int year, int month, int day) {
  // 1970-01-01 was a Thursday.
  return static_cast<int>(((days_from_civil(year, month, day) + 4) % 7 + 7) % 7);
}

std::int64_t clock_seconds(const LocalTime& t) {
  // The day count is already 64 bits wide, so the product is computed in 64 bits too.
  return days_from_civil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

std::optional<AtTime> parse_at(std::string_view text) {
  AtTime at;
  if (!text.empty() && text.front() == '@') {
    const std::string_view digits = text.substr(1);
    // Nineteen digits always fit; more could not be a year below 10000.
    if (digits.empty() || digits.size() > 18) return std::nullopt;
    std::int64_t seconds = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      // With at most 18 digits the sum stays below 10^18, within a signed 64-bit integer. Leading
      // zeros count toward that limit.
      seconds = seconds * 10 + (c - '0');
    }
    at.epoch_seconds = seconds;
    return at;
  }
  // YYYY-MM-DD HH:MM, then :SS or nothing.
  if (text.size() != 16 && text.size() != 19) return std::nullopt;
  // The length test above makes these fixed positions valid to index.
  if (text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':') return std::nullopt;
  if (text.size() == 19 && text[16] != ':') return std::nullopt;
  const auto year = digits_of(text.substr(0, 4), 4);
  const auto month = digits_of(text.substr(5, 2), 2);
  const auto day = digits_of(text.substr(8, 2), 2);
  const auto hour = digits_of(text.substr(11, 2), 2);
  const auto minute = digits_of(text.substr(14, 2), 2);
  const auto second = text.size() == 19 ? digits_of(text.substr(17, 2), 2) : std::optional(0);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  // digits_of yields no negative number, so the clock fields need only upper limits. A month of 13
  // fails through days_in_month, which gives 0 days. A second of 60 is refused here, though
  // is_calendar_time allows it.
  if (*year < 1000 || *day < 1 || *day > days_in_month(*year, *month) || *hour > 23 ||
      *minute > 59 || *second > 59) {
    return std::nullopt;
  }
  // The weekday is computed, as the text has none. Whether a clock change skips this time is not
  // checked here; local_time_of does that.
  at.local = {*year, *month, *day, *hour, *minute, *second, weekday_of(*year, *month, *day)};
  return at;
}

}  // namespace mirzel
