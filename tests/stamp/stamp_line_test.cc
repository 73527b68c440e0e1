// The stamp line of each kind, what a run cannot read of it, the calendar
// that gives a date its weekday, and the times --at takes.
#include <gtest/gtest.h>
#include <time.h>

#include <string>

#include "input/line_reader.h"
#include "stamp/stamp.h"

namespace mirzel::testing {
namespace {

// The formatting functions get a LocalTime already split into fields, so these rows pin how it is
// printed, not whether it is a real date.
TEST(StampLine, DatesOfBothKinds) {
  struct Row {
    // The fields run year, month, day, hour, minute, second, weekday, with Sunday as 0: the
    // trailing 1 of the first row prints as Mon.
    LocalTime t;
    std::string p, r;
  };
  // The weekday is printed as given, not worked out from the date: 10 June 2030 is a Monday, yet
  // its 6 must come out as Sat. A second of 60 is printed too.
  const Row rows[] = {
      {{2026, 12, 21, 2, 15, 7, 1}, "Mon Dec 21 02:15:07 2026", "(2026-12-21 02:15)"},
      // A day below 10 stands after a SPACE, so the date keeps its 24 bytes.
      {{2027, 1, 3, 23, 59, 59, 0}, "Sun Jan  3 23:59:59 2027", "(2027-01-03 23:59)"},
      {{2028, 2, 29, 0, 0, 0, 2}, "Tue Feb 29 00:00:00 2028", "(2028-02-29 00:00)"},
      {{2030, 6, 10, 12, 5, 60, 6}, "Sat Jun 10 12:05:60 2030", "(2030-06-10 12:05)"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(kind_p_date(row.t), row.p);
    EXPECT_EQ(kind_p_date(row.t).size(), 24u) << row.p;
    EXPECT_EQ(kind_r_date(row.t), row.r);
  }
  const LocalTime t{2026, 12, 21, 2, 15, 7, 1};
  EXPECT_EQ(stamp_line('P', default_words('P'), t),
            "Mail run complete Mon Dec 21 02:15:07 2026\r\n");
  EXPECT_EQ(stamp_line('R', default_words('R'), t), "Poll ended (2026-12-21 02:15)\r\n");
  // With no words the line starts at the date itself, with no separating space before it.
  EXPECT_EQ(stamp_line('P', "", t), "Mon Dec 21 02:15:07 2026\r\n");
}

TEST(StampLine, FaultsOfLinesARunCannotRead) {
  struct Row {
    std::string name;
    std::string line;
    std::string fault;  // a part of it; empty: no fault
  };
  // The NUL row passes its length of 3, since a string built from the bare literal would end at
  // the NUL and hold only "a". Positions in the messages count from 1.
  const Row rows[] = {
      {"the longest line a run reads", std::string(kMaxText, 'x'), ""},
      {"one byte more", std::string(kMaxText + 1, 'x'), "32768 bytes"},
      {"CP437 and UTF-8 bytes", "Mail \x8e\xc3\xa4 run", ""},
      {"CR", "a\rb", "0x0D (at byte 2)"},
      {"LF", "a\nb", "0x0A"},
      {"NUL", std::string("a\0b", 3), "0x00"},
      {"end-of-file byte", "\x1a", "0x1A (at byte 1)"},
      {"TAB", "Poll\tended", "0x09"},
      {"ESC", "\x1b[2J", "0x1B"},
      {"DEL", "a\x7f", "0x7F"},
  };
  for (const Row& row : rows) {
    const std::string fault = line_fault(row.line);
    if (row.fault.empty()) {
      EXPECT_EQ(fault, "") << row.name;
    } else {
      EXPECT_NE(fault.find(row.fault), std::string::npos) << row.name << ": " << fault;
    }
  }
}

// Every day from 1900 to 2100 against the C library's own calendar.
TEST(StampCalendar, WeekdaysAndMonthLengthsAgreeWithTheCLibrary) {
  int days = 0;
  for (int year = 1900; year <= 2100; ++year) {
    for (int month = 1; month <= 12; ++month) {
      for (int day = 1; day <= days_in_month(year, month); ++day, ++days) {
        // timegm reads the fields as UTC, so the machine's time zone cannot shift the day.
        struct tm tm {};
        tm.tm_year = year - 1900;
        tm.tm_mon = month - 1;
        tm.tm_mday = day;
        tm.tm_hour = 12;
        const time_t t = timegm(&tm);
        struct tm back {};
        gmtime_r(&t, &back);
        // timegm normalizes a day past the month's end instead of failing, so a month length that
        // is too long shows here: 30 February 2027 would come back as day 2.
        ASSERT_EQ(back.tm_mday, day) << year << "-" << month << "-" << day;
        ASSERT_EQ(weekday_of(year, month, day), back.tm_wday) << year << "-" << month << "-" << day;
      }
      // The day after the last one is the first of the next month.
      struct tm tm {};
      tm.tm_year = year - 1900;
      tm.tm_mon = month - 1;
      // This catches a length that is too short: if February 2027 had 27 days, day 28 would come
      // back as 28, not 1.
      tm.tm_mday = days_in_month(year, month) + 1;
      const time_t t = timegm(&tm);
      struct tm back {};
      gmtime_r(&t, &back);
      ASSERT_EQ(back.tm_mday, 1) << year << "-" << month;
    }
  }
  // 201 years of 365 days are 73365, plus 49 leap days from 1904 to 2096; 1900 and 2100 have none.
  EXPECT_EQ(days, 73414);
  EXPECT_EQ(days_in_month(2026, 13), 0);
}

TEST(StampAt, FormsAndRefusals) {
  struct Row {
    std::string text;
    bool ok;
    LocalTime local;  // for the written form
  };
  // Seconds left out become 0, and the weekday is filled in from the date. The 19-digit count is
  // refused although it would fit a signed 64-bit integer.
  const Row rows[] = {
      {"2026-12-21 02:15", true, {2026, 12, 21, 2, 15, 0, 1}},
      {"2026-12-21 02:15:07", true, {2026, 12, 21, 2, 15, 7, 1}},
      {"2028-02-29 23:59:59", true, {2028, 2, 29, 23, 59, 59, 2}},
      {"1000-01-01 00:00", true, {1000, 1, 1, 0, 0, 0, 3}},
      {"2027-02-29 00:00", false, {}},
      {"2026-04-31 00:00", false, {}},
      {"2026-12-21 24:00", false, {}},
      {"2026-12-21 23:60", false, {}},
      {"2026-12-21 23:59:60", false, {}},
      {"0999-12-31 23:59", false, {}},
      {"2026-12-21T02:15", false, {}},
      {"2026-12-21 2:15", false, {}},
      {"2026-12-21 02:15:7", false, {}},
      {"2026-12-21 02:15 ", false, {}},
      {"26-12-21 02:15", false, {}},
      {"", false, {}},
      {"@", false, {}},
      {"@12x", false, {}},
      {"@-1", false, {}},
      {"@1234567890123456789", false, {}},
  };
  for (const Row& row : rows) {
    const std::optional<AtTime> at = parse_at(row.text);
    ASSERT_EQ(at.has_value(), row.ok) << "'" << row.text << "'";
    if (!at) continue;
    // A written time leaves epoch_seconds unset, which is how a caller tells it from the @ form.
    EXPECT_FALSE(at->epoch_seconds) << row.text;
    EXPECT_EQ(at->local, row.local) << row.text;
  }
  const std::optional<AtTime> epoch = parse_at("@1798000000");
  // Both optionals must hold a value before the next line dereferences them.
  ASSERT_TRUE(epoch && epoch->epoch_seconds);
  EXPECT_EQ(*epoch->epoch_seconds, 1798000000);
}

}  // namespace
}  // namespace mirzel::testing
