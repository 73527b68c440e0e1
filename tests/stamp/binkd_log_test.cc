// binkd's log read from its end: session lines, the year put back, the
// newest OK session with a node in logs of every shape, and what a scan
// costs: the reads follow the bytes after the session found, not the size
// of the log.
#include "stamp/binkd_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "stamp/binkd_cost.h"
#include "stamp/log_year.h"
#include "stamp/mailer.h"
#include "stamp/posix_record.h"
#include "stamp/reading.h"
#include "support/binary_run.h"
#include "support/tool_run.h"

namespace mirzel::testing {
namespace {

const LocalTime kNow{2026, 12, 21, 12, 0, 0, 1};
constexpr std::uint64_t kGigabyte = std::uint64_t{1} << 30;

std::string done(const std::string& when, const std::string& how,
                 const std::string& pid = "12345") {
  return "+ " + when + " [" + pid + "] done (" + how + ", S/R: 0/1 (0/1234 bytes))\n";
}

// A call binkd answered that showed its password: the addresses the
// remote presented, the password line, and its end, from the first
// address, OK.
std::string secured(const std::string& when, const std::string& pid,
                    const std::vector<std::string>& addresses) {
  std::string lines;
  for (const std::string& a : addresses) lines += "+ " + when + " [" + pid + "] addr: " + a + "\n";
  lines += "+ " + when + " [" + pid + "] pwd protected session (MD5)\n";
  return lines + done(when, "from " + addresses.front() + ", OK", pid);
}

TEST(BinkdLine, SessionEndsAndOtherLines) {
  const auto out = parse_session_end(
      "+ 21 Dec 02:15:07 [12345] done (to 1:2/3@fidonet, OK, S/R: 0/1 (0/1234 bytes))");
  ASSERT_TRUE(out);
  EXPECT_TRUE(out->outgoing);
  EXPECT_TRUE(out->ok);
  // The line holds neither year nor weekday, so both stay 0 here; in_latest_year fills them in
  // once the present time is known.
  EXPECT_EQ(out->when, (LocalTime{0, 12, 21, 2, 15, 7, 0}));
  ASSERT_TRUE(out->address);
  EXPECT_EQ(out->address->node, 3);
  // Two allowances in one line: second 60, as in a leap second, and a CR left at the end by CR LF
  // line ends.
  const auto in = parse_session_end(
      "+ 03 Jan 23:59:60 [7] done (from 21:1/100.2@fsxnet, failed, S/R: 0/0 (0/0 bytes))\r");
  ASSERT_TRUE(in);
  EXPECT_FALSE(in->outgoing);
  EXPECT_FALSE(in->ok);
  EXPECT_EQ(in->address->point, 2);
  // A session whose far end never gave its address is still a session end, only without an
  // address. The scan has to pass over it, since it can match no node.
  const auto unknown =
      parse_session_end("+ 03 Jan 10:00:00 [7] done (from ?, failed, S/R: 0/0 (0/0 bytes))");
  ASSERT_TRUE(unknown);
  EXPECT_FALSE(unknown->address);

  // Near misses, most with one thing wrong, so that a looser parser shows which rule it dropped.
  // "OKAY" shows that the result is compared as a whole word, "31 Nov" that the day must exist in
  // its month, and "[]" that the process number may not be empty.
  for (const char* other : {
           "",
           "+ 21 Dec 02:15:07 [12345] call to 1:2/3@fidonet",
           "- 21 Dec 02:15:07 [12345] session with 1:2/3@fidonet done",
           "+ 21 Dec 02:15:07 [12345] done (to 1:2/3@fidonet, maybe, S/R: 0/1)",
           "+ 21 Dec 02:15:07 [12345] done (to 1:2/3@fidonet, OKAY, S/R: 0/1)",
           "+ 21 Dec 02:15:07 [12345] done (via 1:2/3@fidonet, OK, S/R: 0/1)",
           "+ 21 Dec 02:15:07 [12345] done (to 1:2/3@fidonet",
           "+ 21 Dec 02:15:07 [] done (to 1:2/3@fidonet, OK, S/R: 0/1)",
           "+ 21 dec 02:15:07 [1] done (to 1:2/3@fidonet, OK, S/R: 0/1)",
           "+ 31 Nov 02:15:07 [1] done (to 1:2/3@fidonet, OK, S/R: 0/1)",
           "+ 21 Dec 24:15:07 [1] done (to 1:2/3@fidonet, OK, S/R: 0/1)",
           "+ 21 Dec 02:15 [1] done (to 1:2/3@fidonet, OK, S/R: 0/1)",
           "+21 Dec 02:15:07 [1] done (to 1:2/3@fidonet, OK, S/R: 0/1)",
           "x 21 Dec 02:15:07 [1] done (to 1:2/3@fidonet, OK, S/R: 0/1)",
           "Dec 21 02:15:07 binkd[1]: done (to 1:2/3@fidonet, OK, S/R: 0/1)",
       }) {
    EXPECT_FALSE(parse_session_end(other)) << "'" << other << "'";
  }
}

// The latest year that puts the line no more than a day after now: a line
// written before the clock was set back (by an hour, or a step of NTP) is
// this year's, not last year's.
TEST(BinkdYear, TheLatestYearNoMoreThanADayAfterNow) {
  struct Row {
    LocalTime when, now;
    int year;
  };
  const Row rows[] = {
      {{0, 12, 21, 2, 15, 7}, {2026, 12, 21, 2, 15, 7}, 2026},  // this very second
      {{0, 12, 21, 2, 16, 7}, {2026, 12, 21, 2, 15, 7}, 2026},  // a minute ahead
      {{0, 12, 21, 3, 14, 7}, {2026, 12, 21, 2, 15, 7}, 2026},  // 59 minutes ahead
      {{0, 12, 22, 1, 15, 7}, {2026, 12, 21, 2, 15, 7}, 2026},  // 23 hours ahead
      {{0, 12, 22, 2, 15, 7}, {2026, 12, 21, 2, 15, 7}, 2026},  // a day ahead
      {{0, 12, 22, 2, 15, 8}, {2026, 12, 21, 2, 15, 7}, 2025},  // a second more
      {{0, 12, 31, 23, 59, 59}, {2027, 1, 1, 0, 0, 5}, 2026},   // over New Year
      {{0, 1, 1, 0, 0, 1}, {2027, 1, 1, 0, 0, 5}, 2027},
      {{0, 1, 1, 0, 10, 0}, {2026, 12, 31, 23, 30, 0}, 2027},  // over it, ahead
      {{0, 2, 29, 10, 0, 0}, {2027, 3, 1, 0, 0, 0}, 2024},     // back to a leap year
      {{0, 2, 29, 10, 0, 0}, {2028, 3, 1, 0, 0, 0}, 2028},
      {{0, 2, 29, 10, 0, 0}, {2028, 2, 28, 12, 0, 0}, 2028},  // ahead, in a leap year
      {{0, 2, 29, 10, 0, 0}, {2028, 2, 27, 0, 0, 0}, 2024},
      {{0, 2, 29, 10, 0, 0}, {2101, 3, 1, 0, 0, 0}, 2096},  // 2100 is no leap year
  };
  for (const Row& row : rows) {
    const std::optional<LocalTime> t = in_latest_year(row.when, row.now);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->year, row.year) << row.when.month << "/" << row.when.day << " " << row.when.hour
                                 << ":" << row.when.minute << " at " << row.now.year << "/"
                                 << row.now.month << "/" << row.now.day << " " << row.now.hour;
    EXPECT_EQ(t->weekday, weekday_of(t->year, t->month, t->day));
  }
}

TEST(BinkdScan, NewestOkSessionWithTheNode) {
  const std::string to_ok = done("20 Dec 02:15:07", "to 1:2/3@fidonet, OK");
  const std::string from_ok = secured("20 Dec 03:30:00", "77", {"1:2/3@fidonet"});
  const std::string failed = done("21 Dec 04:00:00", "to 1:2/3@fidonet, failed");
  const std::string other = done("21 Dec 05:00:00", "to 1:9/9@fidonet, OK");
  const std::string noise = "- 21 Dec 05:00:01 [12] BEGIN, binkd/1.1a\n";
  struct Row {
    std::string name;
    std::string log;
    std::vector<std::string> nodes;
    LocalTime now;
    std::string want;  // the kind P date; empty: no session found
  };
  const Row rows[] = {
      {"an outgoing session", noise + to_ok + noise, {"1:2/3"}, kNow, "Sun Dec 20 02:15:07 2026"},
      {"an incoming one after it", to_ok + from_ok, {"1:2/3"}, kNow, "Sun Dec 20 03:30:00 2026"},
      {"a failed one after them",
       to_ok + from_ok + failed + other,
       {"1:2/3"},
       kNow,
       "Sun Dec 20 03:30:00 2026"},
      {"only failed ones", failed + failed, {"1:2/3"}, kNow, ""},
      {"another node", to_ok + other, {"1:9/9@fidonet"}, kNow, "Mon Dec 21 05:00:00 2026"},
      {"a node of two addresses",
       done("19 Dec 01:00:00", "to 1:2/3@fidonet, OK") +
           secured("19 Dec 02:00:00", "78", {"21:1/100@fsxnet"}) + other,
       {"1:2/3@fidonet", "21:1/100@fsxnet"},
       kNow,
       "Sat Dec 19 02:00:00 2026"},
      {"a point",
       to_ok + secured("19 Dec 07:00:00", "79", {"1:2/3.4@fidonet"}),
       {"1:2/3.4"},
       kNow,
       "Sat Dec 19 07:00:00 2026"},
      {"the node, not its point",
       to_ok + secured("20 Dec 09:00:00", "80", {"1:2/3.4@fidonet"}),
       {"1:2/3"},
       kNow,
       "Sun Dec 20 02:15:07 2026"},
      {"a domain",
       done("20 Dec 08:00:00", "to 1:2/3@othernet, OK") + to_ok,
       {"1:2/3@othernet"},
       kNow,
       "Sun Dec 20 08:00:00 2026"},
      {"no domain: any",
       done("20 Dec 08:00:00", "to 1:2/3@othernet, OK"),
       {"1:2/3"},
       kNow,
       "Sun Dec 20 08:00:00 2026"},
      {"an address that only begins alike",
       done("20 Dec 08:00:00", "to 1:2/34@fidonet, OK"),
       {"1:2/3"},
       kNow,
       ""},
      {"an address never learnt", done("20 Dec 08:00:00", "from ?, OK"), {"1:2/3"}, kNow, ""},
      {"over New Year, the older year",
       done("31 Dec 23:50:00", "to 1:2/3@fidonet, OK") +
           done("01 Jan 00:10:00", "to 1:9/9@fidonet, OK"),
       {"1:2/3"},
       {2027, 1, 1, 0, 30, 0, 5},
       "Thu Dec 31 23:50:00 2026"},
      {"over New Year, the newer year",
       done("31 Dec 23:50:00", "to 1:9/9@fidonet, OK") +
           done("01 Jan 00:10:00", "to 1:2/3@fidonet, OK"),
       {"1:2/3"},
       {2027, 1, 1, 0, 30, 0, 5},
       "Fri Jan  1 00:10:00 2027"},
      {"an empty log", "", {"1:2/3"}, kNow, ""},
      {"a log just rotated",
       "- 21 Dec 06:00:00 [1] BEGIN, binkd/1.1a\n" + other,
       {"1:2/3"},
       kNow,
       ""},
      {"a session line cut off at the end",
       to_ok + to_ok.substr(0, 60),
       {"1:2/3"},
       kNow,
       "Sun Dec 20 02:15:07 2026"},
      {"cut off in the address",
       done("20 Dec 09:00:00", "to 1:2/3@fidonet, OK") + "+ 21 Dec 10:00:00 [1] done (to 1:2/3",
       {"1:2/3"},
       kNow,
       "Sun Dec 20 09:00:00 2026"},
      {"a whole line without its LF", to_ok.substr(0, to_ok.size() - 1), {"1:2/3"}, kNow, ""},
      {"CR LF line ends",
       "\r\n" + to_ok.substr(0, to_ok.size() - 1) + "\r\n",
       {"1:2/3"},
       kNow,
       "Sun Dec 20 02:15:07 2026"},
      {"the first line of the log", to_ok + other, {"1:2/3"}, kNow, "Sun Dec 20 02:15:07 2026"},
      {"a huge line after it",
       to_ok + std::string(200000, 'x') + "\n",
       {"1:2/3"},
       kNow,
       "Sun Dec 20 02:15:07 2026"},
      {"a huge line that looks like it",
       to_ok + done("21 Dec 01:00:00", "to 1:2/3@fidonet, OK," + std::string(100000, ' ')),
       {"1:2/3"},
       kNow,
       "Sun Dec 20 02:15:07 2026"},
  };
  for (const Row& row : rows) {
    const SessionQuery query = query_of(row.nodes);
    for (const std::size_t most : {SIZE_MAX, std::size_t{7}}) {
      const LogScan scan =
          newest_binkd_session(row.log.size(), memory(row.log, most), query, row.now);
      EXPECT_EQ(scan.error, 0) << row.name;
      EXPECT_FALSE(scan.shrank) << row.name;
      EXPECT_EQ(scan.when ? kind_p_date(*scan.when) : "", row.want)
          << row.name << (most == 7 ? ", read in short pieces" : "");
    }
  }
}

// A call binkd answered counts only when binkd logged the node's password
// under its PID (the caller may have given any address), unless the sysop
// counts unsecured ones too; a secured one counts for every address the
// remote presented.
TEST(BinkdScan, AnsweredCallsCountWhenSecured) {
  const std::string to_ok = done("20 Dec 02:15:07", "to 1:2/3@fidonet, OK", "10");
  const std::string to_date = "Sun Dec 20 02:15:07 2026";
  auto line = [](const std::string& when, const std::string& pid, const std::string& text) {
    return "+ " + when + " [" + pid + "] " + text + "\n";
  };
  const std::string at6 = "20 Dec 06:00:00";
  const std::string unsecured_with_addresses = line(at6, "92", "addr: 1:9/9@fidonet") +
                                               line(at6, "92", "addr: 21:1/100@fsxnet") +
                                               done(at6, "from 1:9/9@fidonet, OK", "92");
  struct Row {
    std::string name;
    std::string log;
    std::string node;
    std::string want;            // kind P; empty: none
    std::string want_unsecured;  // the same when unsecured calls count
  };
  const Row rows[] = {
      {"an unsecured call from the node", to_ok + done(at6, "from 1:2/3@fidonet, OK", "90"),
       "1:2/3", to_date, "Sun Dec 20 06:00:00 2026"},
      {"the password under another PID",
       to_ok + line(at6, "91", "pwd protected session (MD5)") +
           done(at6, "from 1:2/3@fidonet, OK", "90"),
       "1:2/3", to_date, "Sun Dec 20 06:00:00 2026"},
      {"the password of an earlier session of the PID",
       to_ok + line("20 Dec 05:00:00", "90", "pwd protected session (MD5)") +
           done("20 Dec 05:00:00", "from 1:9/9@fidonet, OK", "90") +
           done(at6, "from 1:2/3@fidonet, OK", "90"),
       "1:2/3", to_date, "Sun Dec 20 06:00:00 2026"},
      {"secured, the node one of the addresses",
       to_ok + secured(at6, "92", {"1:9/9@fidonet", "21:1/100@fsxnet"}), "21:1/100@fsxnet",
       "Sun Dec 20 06:00:00 2026", "Sun Dec 20 06:00:00 2026"},
      {"secured, with other addresses", to_ok + secured(at6, "92", {"1:9/9@fidonet"}), "1:2/3",
       to_date, to_date},
      {"unsecured, the node one of the addresses", to_ok + unsecured_with_addresses,
       "21:1/100@fsxnet", "", "Sun Dec 20 06:00:00 2026"},
      {"a password in plain text",
       to_ok + line(at6, "93", "pwd protected session (plain text)") +
           done(at6, "from 1:2/3@fidonet, OK", "93"),
       "1:2/3", "Sun Dec 20 06:00:00 2026", "Sun Dec 20 06:00:00 2026"},
      {"a secured call that failed",
       to_ok + line(at6, "94", "pwd protected session (MD5)") +
           done(at6, "from 1:2/3@fidonet, failed", "94"),
       "1:2/3", to_date, to_date},
      {"secured, its address never named at the end",
       line(at6, "95", "addr: 1:2/3@fidonet") + line(at6, "95", "pwd protected session (MD5)") +
           done(at6, "from ?, OK", "95"),
       "1:2/3", "Sun Dec 20 06:00:00 2026", "Sun Dec 20 06:00:00 2026"},
      {"a password line that is not binkd's",
       to_ok + "x 20 Dec 06:00:00 [96] pwd protected session (MD5)\n" +
           done(at6, "from 1:2/3@fidonet, OK", "96"),
       "1:2/3", to_date, "Sun Dec 20 06:00:00 2026"},
      {"a password line that only begins alike",
       to_ok + line(at6, "96", "pwd protected sessions") +
           done(at6, "from 1:2/3@fidonet, OK", "96"),
       "1:2/3", to_date, "Sun Dec 20 06:00:00 2026"},
      {"the addresses of a call binkd made",
       line(at6, "97", "addr: 1:2/3@fidonet") + line(at6, "97", "pwd protected session (MD5)") +
           done(at6, "to 1:9/9@fidonet, OK", "97"),
       "1:2/3", "", ""},
      // A secured call from the node began, a call binkd made to it ended,
      // then the first ended: the newest end is the first call's.
      {"sessions at once",
       line("20 Dec 07:00:00", "98", "addr: 1:2/3@fidonet") +
           line("20 Dec 07:00:00", "98", "pwd protected session (MD5)") +
           done("20 Dec 07:30:00", "to 1:2/3@fidonet, OK", "99") +
           done("20 Dec 08:00:00", "from 1:2/3@fidonet, OK", "98"),
       "1:2/3", "Sun Dec 20 08:00:00 2026", "Sun Dec 20 08:00:00 2026"},
      {"sessions at once, the answered one unsecured",
       line("20 Dec 07:00:00", "98", "addr: 1:2/3@fidonet") +
           done("20 Dec 07:30:00", "to 1:2/3@fidonet, OK", "99") +
           done("20 Dec 08:00:00", "from 1:2/3@fidonet, OK", "98"),
       "1:2/3", "Sun Dec 20 07:30:00 2026", "Sun Dec 20 08:00:00 2026"},
  };
  for (const Row& row : rows) {
    for (const bool unsecured : {false, true}) {
      SessionQuery query = query_of({row.node});
      query.unsecured = unsecured;
      for (const std::size_t most : {SIZE_MAX, std::size_t{7}}) {
        const LogScan scan =
            newest_binkd_session(row.log.size(), memory(row.log, most), query, kNow);
        EXPECT_EQ(scan.when ? kind_p_date(*scan.when) : "",
                  unsecured ? row.want_unsecured : row.want)
            << row.name << (unsecured ? ", unsecured ones counted" : "")
            << (most == 7 ? ", read in short pieces" : "");
      }
    }
  }
}

// An unsecured call at the end of a gigabyte (sparse but for its last
// lines) keeps the scan looking for its password only as far as a session
// reaches back; then the call binkd made before it counts.
TEST(BinkdScan, AnUnsecuredCallCostsItsSpanAtMost) {
  TempDir dir;
  // Built piece by piece: g++ 12 at -O3 warns wrongly (-Wrestrict) of "\n" + a string.
  std::string tail(1, '\n');
  tail += done("21 Dec 03:00:00", "to 1:2/3@fidonet, OK", "1");
  while (tail.size() < kSessionSpan + 3 * kLogBlockSize) {
    tail += done("21 Dec 03:10:00", "to 1:9/9@fidonet, OK", "2");
  }
  tail += done("21 Dec 04:05:06", "from 1:2/3@fidonet, OK", "3");
  ASSERT_TRUE(dir.write_sparse("big.log", kGigabyte, tail));
  const std::vector<std::string> files{dir.at("big.log")};
  const RecordRead read = read_record(Mailer::kBinkd, files, query_of({"1:2/3"}), Clock{kNow, {}});
  ASSERT_TRUE(read.when);
  EXPECT_EQ(kind_p_date(*read.when), "Mon Dec 21 03:00:00 2026");
  EXPECT_GE(read.bytes_read, kSessionSpan);
  EXPECT_LE(read.bytes_read, tail.size() + kLogBlockSize);
}

// The session line straddles the start of the last block, by every split
// of a few around it, and the blocks before it end inside other lines.
TEST(BinkdScan, ALineAcrossTheBlocks) {
  const std::string line = done("20 Dec 02:15:07", "to 1:2/3@fidonet, OK");
  for (std::size_t before = 0; before <= line.size() + 1; ++before) {
    const std::size_t tail = kLogBlockSize - before;
    const std::string log =
        std::string(kLogBlockSize * 2, 'y') + "\n" + line + std::string(tail, 'z') + "\n";
    const LogScan scan = newest_binkd_session(log.size(), memory(log), query_of({"1:2/3"}), kNow);
    ASSERT_TRUE(scan.when) << "split " << before;
    EXPECT_EQ(scan.line + "\n", line) << "split " << before;
  }
}

TEST(BinkdScan, ReadErrorsAndALogThatShrinks) {
  const std::string log = done("20 Dec 02:15:07", "to 1:2/3@fidonet, OK");
  const LogScan failed = newest_binkd_session(
      log.size(), [](std::uint64_t, std::span<char>) -> std::int64_t { return -EIO; },
      query_of({"1:2/3"}), kNow);
  EXPECT_EQ(failed.error, EIO);
  EXPECT_FALSE(failed.when);
  // The size was taken before copytruncate emptied it.
  const LogScan shrank =
      newest_binkd_session(log.size() + 100, memory(log), query_of({"1:2/3"}), kNow);
  EXPECT_TRUE(shrank.shrank);
  EXPECT_FALSE(shrank.when);
}

// The cost of a scan is the bytes after the session: a 1 GB log (sparse
// but for its last lines) costs one block read, as a 1 KB one does, and a
// session at the start of a 1 MB log costs the whole of it.
TEST(BinkdScan, ALogOfAGigabyteCostsWhatAKilobyteDoes) {
  TempDir dir;
  std::string tail;
  for (int i = 0; tail.size() < 1024 - 300; ++i) tail += done("21 Dec 03:00:00", "to 1:9/9, OK");
  tail += secured("21 Dec 04:05:06", "81", {"1:2/3@fidonet"});
  tail += "- 21 Dec 04:05:07 [12345] BEGIN, binkd/1.1a\n";
  ASSERT_LE(tail.size(), 1024u);
  const std::string small = dir.at("small.log"), big = dir.at("big.log");
  dir.write("small.log", tail);
  ASSERT_TRUE(dir.write_sparse("big.log", kGigabyte, tail));

  expect_one_read_each(small, tail.size(), big, "1:2/3", "Mon Dec 21 04:05:06 2026");

  std::string megabyte = secured("21 Dec 04:05:06", "81", {"1:2/3@fidonet"});
  while (megabyte.size() < (1u << 20)) megabyte += done("21 Dec 05:00:00", "to 1:9/9, OK");
  dir.write("start.log", megabyte);
  const std::vector<std::string> start{dir.at("start.log")};
  const RecordRead of_start =
      read_record(Mailer::kBinkd, start, query_of({"1:2/3"}), Clock{kNow, {}});
  ASSERT_TRUE(of_start.when);
  EXPECT_EQ(of_start.bytes_read, megabyte.size());
  EXPECT_EQ(of_start.reads, (megabyte.size() + kLogBlockSize - 1) / kLogBlockSize);

  // The program itself on both, timed side by side (reported, not judged:
  // the reads above are the measure).
  for (const std::string& log : {small, big}) {
    const auto start = std::chrono::steady_clock::now();
    const CommandResult r = run_command({stamp_binary(), "--binkd", log, "--node", "1:2/3",
                                         dir.at(log == small ? "s.stamp" : "b.stamp")});
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    EXPECT_EQ(r.status, 0) << r.err;
    std::printf("mirzel-stamp --binkd on the %s log: %lld us\n", log == small ? "1 KB" : "1 GB",
                static_cast<long long>(us));
  }
  EXPECT_EQ(dir.read("s.stamp"), dir.read("b.stamp"));
}

}  // namespace
}  // namespace mirzel::testing
