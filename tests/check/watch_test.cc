// The rules behind what mirzel-check says of what callers see: the
// durations --max-age takes, the times it reads as dates, and the exports a
// drop-in writes. What the check makes of them on a board is the check
// table's.
#include "check/watch.h"

#include <gtest/gtest.h>
#include <time.h>

#include <cstdio>
#include <string>
#include <vector>

#include "check/board_fixture.h"
#include "stamp/stamp.h"
#include "support/binary_run.h"
#include "support/tool_run.h"

namespace mirzel::testing {
namespace {

TEST(Watch, Durations) {
  struct Row {
    const char* text;
    std::optional<std::int64_t> seconds;
  } rows[] = {
      {"2d", 2 * 86400},
      {"36h", 36 * 3600},
      {"1d12h", 36 * 3600},
      {"90m", 5400},
      {"45s", 45},
      {"1w", 7 * 86400},
      {"0h", 0},
      {"", std::nullopt},
      {"2", std::nullopt},
      {"d", std::nullopt},
      {"2x", std::nullopt},
      {"2D", std::nullopt},
      {"-2d", std::nullopt},
      {"2d ", std::nullopt},
      {"36600d", 36600LL * 86400},  // a hundred years, near enough
      {"99999999999999999999d", std::nullopt},
      {"5300w", std::nullopt},
  };
  for (const Row& row : rows) EXPECT_EQ(parse_duration(row.text), row.seconds) << row.text;
}

TEST(Watch, TimesReadAsDatesAreTheStampsOwn) {
  // Every date mirzel-stamp writes is read back as the moment it was; the
  // run cuts kind R's without its parentheses.
  for (const LocalTime& t :
       {LocalTime{2026, 12, 21, 2, 15, 7, 1}, LocalTime{2027, 1, 3, 9, 5, 0, 0},
        LocalTime{2028, 2, 29, 23, 59, 59, 2}}) {
    EXPECT_EQ(time_of_text('P', kind_p_date(t)), t) << kind_p_date(t);
    LocalTime minutes = t;
    minutes.second = 0;
    EXPECT_EQ(time_of_text('R', kind_r_date(t).substr(1, 16)), minutes) << kind_r_date(t);
  }
  for (const char* p :
       {"Sun Dec 21 02:15:07 2026",  // a Monday
        "Mon Dec 21 02:15:07 26", "Mon Feb 29 02:15:07 2027", "Mon Dec 21 24:15:07 2026",
        "Mon Dex 21 02:15:07 2026", "Mon Dec 21 02:15:07 2026 ", "Mon Dec 21  2:15:07 2026"}) {
    EXPECT_EQ(time_of_text('P', p), std::nullopt) << p;
  }
  for (const char* r : {"2026-13-21 02:15", "2026-12-21 02:60", "2026-12-21T02:15",
                        "026-12-21 02:15)", "2026-12-21 02:15:07"}) {
    EXPECT_EQ(time_of_text('R', r), std::nullopt) << r;
  }
  EXPECT_EQ(time_of_text('Q', "2026-12-21 02:15"), std::nullopt);
}

// A zone an hour ahead in summer whose clocks changed 20 hours ago:
// forward (summer began) or back (it ended), a POSIX TZ rule built around
// the clock as the test reads it, each change on the day of the year (from
// 0) and at the local time it happened; the other change a hundred days
// away.
std::string zone_that_changed(time_t change, bool forward) {
  auto rule = [](time_t local) {
    struct tm tm {};
    gmtime_r(&local, &tm);
    char out[32];
    std::snprintf(out, sizeof out, "%d/%02d:%02d:%02d", tm.tm_yday, tm.tm_hour, tm.tm_min,
                  tm.tm_sec);
    return std::string(out);
  };
  constexpr time_t kHundredDays = 100 * 86400;
  // A change is told in the local time before it: standard time (UTC)
  // for the start of summer, summer time (UTC + 1) for its end.
  return forward ? "XST0XDT," + rule(change) + "," + rule(change + kHundredDays)
                 : "XST0XDT," + rule(change - kHundredDays) + "," + rule(change + 3600);
}

// The age of a time is what passed since it, whatever the clock showed
// meanwhile: a log written 40 h 30 min ago is 40 hours old across the
// change, not 41 (the hour the clock skipped) or 39 (the hour it showed
// twice).
TEST(Watch, AnAgeIsTheTimePassedAcrossAChangeOfTheClock) {
  const time_t now = time(nullptr);
  for (const bool forward : {true, false}) {
    const std::string zone = zone_that_changed(now - 20 * 3600, forward);
    // Before the change the zone was at UTC going forward, UTC + 1 going
    // back.
    const time_t written = now - (40 * 3600 + 30 * 60) + (forward ? 0 : 3600);
    struct tm tm {};
    gmtime_r(&written, &tm);
    char time_text[32];
    std::strftime(time_text, sizeof time_text, "%Y-%m-%d %H:%M", &tm);
    TempDir dir;
    TestBoard b;
    b.nets = {{"Lakeside Mail", "R.LOG", "R"}};
    b.files = {{"R.LOG", std::string("Poll ended (") + time_text + ")\r\n"}};
    write_board(dir, b);
    CommandOptions o = in_dir(dir.path());
    o.env = {"TZ=" + zone};
    const CommandResult r = run_command({check_binary(), "--max-age=36h"}, o);
    EXPECT_EQ(
        finding_lines(r.out, "MIRZEL.CFG"),
        std::vector<std::string>{"MIRZEL.CFG:11: warning: the time \"" + std::string(time_text) +
                                 "\" of \"R.LOG\" is 40 hours old, more than "
                                 "--max-age=36h: is the log still written after each "
                                 "mail run?"})
        << zone << "\n"
        << r.out;
  }
}

TEST(Watch, ExportsOfADropIn) {
  const std::vector<ExportLine> got = exports_of(
      "# ExecStartPost=mirzel-view --to=html -o commented.html netstat.ans\n"
      "[Service]\n"
      "ExecStartPost=mirzel-view --to=pipe -o netstat.pip netstat.ans\n"
      "ExecStartPost=/usr/bin/mirzel-view --to ctrl-a --output=netstat.msg netstat.ans\n"
      "ExecStartPost=mirzel-view --to=utf8 -onetstat-utf8.ans netstat.ans\n"
      "ExecStartPost=/usr/bin/true\n"
      "ExecStartPost=mirzel-view --to=text --output web/netstat.txt netstat.ans");
  ASSERT_EQ(got.size(), 4u);
  const std::pair<const char*, const char*> want[] = {{"pipe", "netstat.pip"},
                                                      {"ctrl-a", "netstat.msg"},
                                                      {"utf8", "netstat-utf8.ans"},
                                                      {"text", "web/netstat.txt"}};
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].format, want[i].first) << i;
    EXPECT_EQ(got[i].name, want[i].second) << i;
  }
  // The shipped drop-in is read the same way: one export a line.
  EXPECT_FALSE(shipped_exports().empty());
}

}  // namespace
}  // namespace mirzel::testing
