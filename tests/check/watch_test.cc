// The rules behind what mirzel-check says of what callers see: the
// durations --max-age takes, the times it reads as dates, and the exports a
// drop-in writes. What the check makes of them on a board is the check
// table's.
#include "check/watch.h"

#include <gtest/gtest.h>

#include "stamp/stamp.h"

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
