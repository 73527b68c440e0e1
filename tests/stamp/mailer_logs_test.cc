// The records of the mailers other than binkd, each read through the one
// reader call: BinkIT's binkstats.ini, ENiGMA's JSON lines and qico's log.
// For each, a table built from its format: sessions both ways, good and
// failed ones, several nodes and domains, the newest not at the end, New
// Year, a last line cut short, and a record with no such session.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "stamp/json_line.h"
#include "stamp/mailer.h"
#include "stamp/reading.h"

namespace mirzel::testing {
namespace {

// The local time of a zone one hour east of UTC, all year.
std::optional<LocalTime> utc_plus_one(std::int64_t seconds) {
  // The hour is added before the split into day and time, so a time late in the UTC day moves to
  // the next local date: 23:30 UTC on 31 December becomes 00:30 on 1 January.
  std::int64_t s = seconds + 3600;
  // Integer division rounds toward zero, so the negative branch takes 86399 off first to round
  // down. With s = -1 this gives day -1, and the remainder left by the next statement is 86399,
  // not -1.
  const std::int64_t days = s >= 0 ? s / 86400 : (s - 86399) / 86400;
  s -= days * 86400;
  LocalTime t;
  t.year = 1970;
  // Days still to place, counted from 1 January 1970. Taking off whole years leaves a zero-based
  // day of the year: 20819 days use up 1970 to 2026 exactly and leave 0, which is 1 January 2027.
  std::int64_t left = days;
  for (;;) {
    const int in_year = is_leap_year(t.year) ? 366 : 365;
    if (left < in_year) break;
    left -= in_year;
    ++t.year;
  }
  // The year loop left fewer days than the year has, so this stops by December. On 20 December
  // 2026 left starts at 353, the eleven months before take 334, and the 19 that remain become day
  // 20.
  for (t.month = 1; left >= days_in_month(t.year, t.month); ++t.month) {
    left -= days_in_month(t.year, t.month);
  }
  t.day = static_cast<int>(left) + 1;
  // By now s is the second of the local day, 0 to 86399, so the hour stays within 0 to 23.
  t.hour = static_cast<int>(s / 3600);
  t.minute = static_cast<int>(s / 60 % 60);
  t.second = static_cast<int>(s % 60);
  t.weekday = weekday_of(t.year, t.month, t.day);
  return t;
}

// One log and the session expected from it. The tables fill this as an aggregate in member order,
// so a new member has to go where the existing rows still match; rows that leave out the last one
// get its default.
struct Row {
  std::string name;
  std::string log;
  // Addresses that all belong to the node asked for: a session with any one of them counts, and
  // the newest among them is wanted.
  std::vector<std::string> nodes;
  std::string want;  // kind P; empty: none
  // The reader's idea of the present, with the weekday last (1 is Monday). The default lies after
  // the times in the rows that keep it. Rows about New Year or the century set their own, since a
  // two-digit year can only be placed near a known date.
  LocalTime now = {2026, 12, 21, 12, 0, 0, 1};
};

// Runs each row through newest_session twice, and both runs must give the same answer, so a
// failure marked "read in short pieces" but not without it points at how partial reads are joined.
void expect_rows(Mailer mailer, const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    const SessionQuery query = query_of(row.nodes);
    // The second member turns UTC seconds into local time. ENiGMA's rows depend on it, as their
    // times are in UTC; the other two formats here already hold local time.
    const Clock clock{row.now, utc_plus_one};
    // SIZE_MAX leaves the reads uncapped. With 5 bytes a call, no line of interest comes in one
    // piece, and a read shorter than asked for must not be taken for the end of the log.
    for (const std::size_t most : {SIZE_MAX, std::size_t{5}}) {
      const LogScan scan =
          newest_session(mailer, row.log.size(), memory(row.log, most), query, clock);
      // Finding no session is not an error: rows with an empty want must also come back with error
      // 0.
      EXPECT_EQ(scan.error, 0) << row.name;
      // An unset time is turned into the empty string, so one comparison covers both the rows that
      // expect a date and those that expect none.
      EXPECT_EQ(scan.when ? kind_p_date(*scan.when) : "", row.want)
          << mailer_name(mailer) << ": " << row.name << (most == 5 ? ", read in short pieces" : "");
      if (scan.when) {
        // The reported line must occur in the log byte for byte, not rebuilt from the parsed
        // values.
        EXPECT_NE(row.log.find(scan.line), std::string::npos) << row.name;
      }
    }
  }
}

// One section of binkstats.ini. The time stands between two other keys, so a reader cannot rely on
// it being the first or the last, and end lets a row use CR LF throughout.
std::string section(const std::string& header, const std::string& localtime,
                    const std::string& end = "\n") {
  return "[" + header + "]" + end + "\taddress = x" + end + "\tlocaltime = " + localtime + end +
         "\thost = binkp.example.org" + end;
}

// The header carries direction, outcome and address, and the time is in a key below it, so the two
// must be paired. Both directions count, only successes do, and the latest time wins wherever its
// section stands in the file.
TEST(BinkitStats, TheLatestSuccessWithTheNode) {
  const std::string callout = section("callout success: 1:2/3@fidonet", "Dec 20 2026 02:15:07");
  const std::string inbound = section("inbound success: 1:2/3@fidonet", "Dec 20 2026 03:30:00");
  // This failure and the other node's success below are later than both good sessions, so a reader
  // that overlooked the outcome or the address would return 21 December instead of 20.
  const std::string failure = section("callout failure: 1:2/3@fidonet", "Dec 21 2026 04:00:00");
  const std::string other = section("inbound success: 1:9/9@fidonet", "Dec 21 2026 05:00:00");
  // In the row cut short, the header is a complete success and the date is later than the
  // callout's, but the time stops at its first digit. That section must be dropped and the
  // earlier, whole one used.
  expect_rows(
      Mailer::kBinkit,
      {
          {"a call it made", other + callout, {"1:2/3"}, "Sun Dec 20 02:15:07 2026"},
          {"a call it answered, later", callout + inbound, {"1:2/3"}, "Sun Dec 20 03:30:00 2026"},
          {"the later one first, as the file has no order",
           inbound + other + callout,
           {"1:2/3@fidonet"},
           "Sun Dec 20 03:30:00 2026"},
          {"a failure later still",
           failure + callout + inbound,
           {"1:2/3"},
           "Sun Dec 20 03:30:00 2026"},
          {"only failures",
           failure + section("inbound failure: 1:2/3@fidonet", "Dec 21 2026 06:00:00"),
           {"1:2/3"},
           ""},
          {"another node", callout + other, {"1:9/9"}, "Mon Dec 21 05:00:00 2026"},
          {"a node of two addresses",
           callout + section("callout success: 21:1/100@fsxnet", "Dec 20 2026 09:00:00") + other,
           {"1:2/3@fidonet", "21:1/100@fsxnet"},
           "Sun Dec 20 09:00:00 2026"},
          {"another domain",
           section("callout success: 1:2/3@othernet", "Dec 20 2026 09:00:00"),
           {"1:2/3@fidonet"},
           ""},
          // BinkIT keeps 8 characters of a domain.
          {"a domain cut to 8",
           section("callout success: 1:2/3@fidonetw", "Dec 20 2026 09:00:00"),
           {"1:2/3@fidonetwork"},
           "Sun Dec 20 09:00:00 2026"},
          {"a point, not the node",
           section("callout success: 1:2/3.4@fidonet", "Dec 20 2026 09:00:00"),
           {"1:2/3"},
           ""},
          {"over New Year",
           section("callout success: 1:2/3@fidonet", "Dec 31 2026 23:50:00") +
               section("inbound success: 1:2/3@fidonet", "Jan  1 2027 00:10:00"),
           {"1:2/3"},
           "Fri Jan  1 00:10:00 2027",
           {2027, 1, 1, 0, 30, 0, 5}},
          {"CR LF line ends",
           section("callout success: 1:2/3@fidonet", "Dec 20 2026 02:15:07", "\r\n"),
           {"1:2/3"},
           "Sun Dec 20 02:15:07 2026"},
          {"a last line cut short",
           callout + "[inbound success: 1:2/3@fidonet]\n\tlocaltime = Dec 21 2026 0",
           {"1:2/3"},
           "Sun Dec 20 02:15:07 2026"},
          {"a key before any section",
           "\tlocaltime = Dec 21 2026 08:00:00\n" + callout,
           {"1:2/3"},
           "Sun Dec 20 02:15:07 2026"},
          {"a time of no calendar",
           section("callout success: 1:2/3@fidonet", "Feb 29 2026 01:00:00"),
           {"1:2/3"},
           ""},
          {"an empty file", "", {"1:2/3"}, ""},
      });
}

// Wraps members as one log line, with other keys on both sides. The commas around them are added
// here, so members must have none at its own start or end.
std::string json(const std::string& members) {
  return "{\"name\":\"ENiGMA BBS\",\"hostname\":\"bbs\",\"pid\":4242," + members + ",\"v\":0}\n";
}
// The line of a finished call. Both arguments go in unescaped, so rows that need escapes or
// repeated keys build their line with json instead.
std::string complete(const std::string& addr, const std::string& time) {
  return json("\"level\":30,\"addr\":\"" + addr +
              "\",\"msg\":\"[BinkP/Caller] Session complete\",\"time\":\"" + time + "\"");
}

TEST(EnigmaLog, TheNewestCallToTheNodeThatCompleted) {
  // The fraction is dropped and the hour added: 01:15:07.123Z is expected as 02:15:07 local time.
  const std::string done = complete("21:1/100@fsxnet", "2026-12-20T01:15:07.123Z");
  // Same node and a later time than the finished call, so only the message tells them apart.
  const std::string failed = json(
      "\"level\":40,\"addr\":\"21:1/100@fsxnet\",\"msg\":\"[BinkP/Caller] Call failed\","
      "\"time\":\"2026-12-21T04:00:00.000Z\"");
  const std::string other = complete("21:1/999@fsxnet", "2026-12-21T05:00:00.000Z");
  // Has a time but no address, and is later than the finished call: the reader must pass over it,
  // not stop at it.
  const std::string noise =
      json("\"level\":30,\"msg\":\"Listening\",\"time\":\"2026-12-21T05:01:00.000Z\"");
  // Two rows cut a line by byte count, so changing json or complete moves their cuts. At 90 bytes
  // the line ends just after the key "msg", before its colon; at 150 it ends inside the time,
  // after "06:00:". Both lines are later than the finished call before them, which must still be
  // the answer.
  expect_rows(
      Mailer::kEnigma,
      {
          {"a call that completed, UTC made local",
           noise + done + noise,
           {"21:1/100"},
           "Sun Dec 20 02:15:07 2026"},
          {"a failed call after it",
           done + failed + other,
           {"21:1/100@fsxnet"},
           "Sun Dec 20 02:15:07 2026"},
          {"only failed calls", failed + failed, {"21:1/100"}, ""},
          {"another node", done + other + noise, {"21:1/999"}, "Mon Dec 21 06:00:00 2026"},
          {"a node of two addresses",
           done + complete("1:2/3@fidonet", "2026-12-20T08:00:00Z") + other,
           {"1:2/3@fidonet", "21:1/100@fsxnet"},
           "Sun Dec 20 09:00:00 2026"},
          {"another domain",
           complete("21:1/100@othernet", "2026-12-20T08:00:00Z"),
           {"21:1/100@fsxnet"},
           ""},
          // Calls it answered name no node: no addr.
          {"a session with no address",
           done + json("\"level\":30,\"msg\":\"[BinkP/Caller] Session complete\","
                       "\"time\":\"2026-12-21T06:00:00Z\""),
           {"21:1/100"},
           "Sun Dec 20 02:15:07 2026"},
          {"the words only in a nested object",
           done + json("\"level\":30,\"addr\":\"21:1/100@fsxnet\",\"msg\":\"Sent\","
                       "\"data\":{\"msg\":\"[BinkP/Caller] Session complete\"},"
                       "\"time\":\"2026-12-21T06:00:00Z\""),
           {"21:1/100"},
           "Sun Dec 20 02:15:07 2026"},
          {"escapes in the strings",
           json("\"addr\":\"21:1\\/100@fsxnet\",\"msg\":\"[BinkP\\/Caller] Session complete\","
                "\"time\":\"2026-12-20T07:00:00Z\""),
           {"21:1/100"},
           "Sun Dec 20 08:00:00 2026"},
          {"an address given twice",
           json("\"addr\":\"21:1/999@fsxnet\",\"addr\":\"21:1/100@fsxnet\","
                "\"msg\":\"[BinkP/Caller] Session complete\",\"time\":\"2026-12-20T07:00:00Z\""),
           {"21:1/100"},
           ""},
          {"a line that is no whole object",
           done + complete("21:1/100@fsxnet", "2026-12-21T06:00:00Z").substr(0, 90) + "\n",
           {"21:1/100"},
           "Sun Dec 20 02:15:07 2026"},
          {"over New Year in local time",
           complete("21:1/100@fsxnet", "2026-12-31T23:30:00.000Z"),
           {"21:1/100"},
           "Fri Jan  1 00:30:00 2027",
           {2027, 1, 1, 1, 0, 0, 5}},
          {"a last line cut short",
           done + complete("21:1/100@fsxnet", "2026-12-21T06:00:00Z").substr(0, 150),
           {"21:1/100"},
           "Sun Dec 20 02:15:07 2026"},
          // More digits than any number holds: only their form is read.
          {"a fraction of a second of twenty digits",
           complete("21:1/100@fsxnet", "2026-12-20T07:00:00.12345678901234567890Z"),
           {"21:1/100"},
           "Sun Dec 20 08:00:00 2026"},
          {"a time of another form",
           complete("21:1/100@fsxnet", "2026-12-20 07:00:00"),
           {"21:1/100"},
           ""},
          {"an empty log", "", {"21:1/100"}, ""},
      });
}

// Takes the time as day, month name, two-digit year and clock time. The program name written here
// is binkp, while the look table below has a line with qico in that place.
std::string qico(const std::string& when, const std::string& text) {
  return when + " binkp[12345]: " + text + "\n";
}

// The century is not in the log and comes from the clock: with a clock at 1 January 2100, "31 Dec
// 99" is 2099. The nearest fitting year may also lie ahead, as "01 Jan 27" read on 31 December
// 2026 is 2027.
TEST(QicoLog, TheNewestSuccessfulSessionWithTheNode) {
  const std::string ok = qico("20 Dec 26 02:15:07", "session with 2:5020/1042 successful [ok]");
  const std::string failed =
      qico("21 Dec 26 04:00:00", "session with 2:5020/1042 failed [timeout]");
  const std::string other = qico("21 Dec 26 05:00:00", "session with 2:5020/9 successful [ok]");
  // Names the wanted node and is newer than its session, but reports only a connection, so an
  // address match alone must not be enough.
  const std::string noise = qico("21 Dec 26 05:00:01", "connect to 2:5020/1042 via binkp");
  // The row cut short keeps 50 bytes of the line, which end inside the address at "2:50".
  expect_rows(
      Mailer::kQico,
      {
          {"a session", noise + ok + noise, {"2:5020/1042"}, "Sun Dec 20 02:15:07 2026"},
          {"a failed one after it",
           ok + failed + other,
           {"2:5020/1042"},
           "Sun Dec 20 02:15:07 2026"},
          {"only failed ones", failed + failed, {"2:5020/1042"}, ""},
          {"another node", ok + other + noise, {"2:5020/9"}, "Mon Dec 21 05:00:00 2026"},
          {"a node of two addresses",
           ok + qico("20 Dec 26 08:00:00", "session with 1:2/3 successful [ok]") + other,
           {"2:5020/1042", "1:2/3@fidonet"},
           "Sun Dec 20 08:00:00 2026"},
          // qico writes no domain: the node's is not compared.
          {"a node given with its domain", ok, {"2:5020/1042@fidonet"}, "Sun Dec 20 02:15:07 2026"},
          {"a point, not the node",
           qico("20 Dec 26 08:00:00", "session with 2:5020/1042.1 successful [ok]"),
           {"2:5020/1042"},
           ""},
          {"an address that only begins alike",
           qico("20 Dec 26 08:00:00", "session with 2:5020/10420 successful [ok]"),
           {"2:5020/1042"},
           ""},
          {"words that only begin alike",
           qico("20 Dec 26 08:00:00", "session with 2:5020/1042 successfully"),
           {"2:5020/1042"},
           ""},
          {"another program's line",
           "Dec 20 08:00:00 host qico[1]: session with 2:5020/1042 successful [ok]\n",
           {"2:5020/1042"},
           ""},
          {"over New Year",
           qico("31 Dec 26 23:50:00", "session with 2:5020/1042 successful [ok]") +
               qico("01 Jan 27 00:10:00", "session with 2:5020/9 successful [ok]"),
           {"2:5020/1042"},
           "Thu Dec 31 23:50:00 2026",
           {2027, 1, 1, 0, 30, 0, 5}},
          {"a day ahead of a clock set back, over New Year",
           qico("01 Jan 27 00:10:00", "session with 2:5020/1042 successful [ok]"),
           {"2:5020/1042"},
           "Fri Jan  1 00:10:00 2027",
           {2026, 12, 31, 23, 30, 0, 4}},
          {"over the century",
           qico("31 Dec 99 23:59:00", "session with 2:5020/1042 successful [ok]"),
           {"2:5020/1042"},
           "Thu Dec 31 23:59:00 2099",
           {2100, 1, 1, 0, 5, 0, 5}},
          {"a day no year of its digits has",
           qico("29 Feb 25 10:00:00", "session with 2:5020/1042 successful [ok]"),
           {"2:5020/1042"},
           ""},
          {"CR LF line ends",
           ok.substr(0, ok.size() - 1) + "\r\n",
           {"2:5020/1042"},
           "Sun Dec 20 02:15:07 2026"},
          {"a last line cut short",
           ok + ok.substr(0, 50),
           {"2:5020/1042"},
           "Sun Dec 20 02:15:07 2026"},
          {"an empty log", "", {"2:5020/1042"}, ""},
      });
}

// The first bytes of each mailer's record, and of files that are none.
TEST(MailerLook, TheFirstLineTellsTheRecord) {
  // The start of a file and the one mailer it may be taken for.
  struct Look {
    std::string name;
    std::string head;
    std::optional<Mailer> mailer;  // the one it looks like; none: no mailer's
  };
  // The stamp's second line has the form of binkd's, yet the row expects no mailer: the first line
  // with text decides.
  const Look rows[] = {
      {"binkd's start", "- 21 Dec 02:15:07 [12345] BEGIN, binkd/1.1a\n+ 21 Dec", Mailer::kBinkd},
      {"binkd's level mark a space", "  03 Jan 00:00:00 [7] reading config\n", Mailer::kBinkd},
      {"binkd's line cut by the head", "? 03 Jan 00:00:00 [77777", std::nullopt},
      {"binkstats.ini",
       "[callout success: 1:103/705@fidonet]\r\n\tlocaltime = Jan  3 2024 13:05:11\r\n",
       Mailer::kBinkit},
      {"binkstats.ini after empty lines", "\n \r\n[inbound failure: 1:103/705@fidonet]\n",
       Mailer::kBinkit},
      {"another ini file", "[General]\nName=x\n", std::nullopt},
      {"ENiGMA's log", complete("21:1/100@fsxnet", "2026-05-03T18:28:06.123Z"), Mailer::kEnigma},
      {"JSON of another program", "{\"msg\":\"x\",\"time\":\"yesterday\"}\n", std::nullopt},
      {"qico's log", "03 Jan 24 13:05:11 qico[12345]: qico-ng 0.57.1xe started\n", Mailer::kQico},
      {"syslog", "Jan  3 13:05:11 host binkd[12345]: started\n", std::nullopt},
      {"a stamp", "Mail run complete Mon Dec 21 02:15:07 2026\r\n+ 21 Dec 02:15:07 [1] done (",
       std::nullopt},
      {"an empty file", "", std::nullopt},
      {"a CR LF log of a DOS mailer", "Poll ended (2026-12-21 02:15)\r\n", std::nullopt},
  };
  for (const Look& row : rows) {
    for (const Mailer m : kMailers) {
      // An empty optional equals no mailer, so a row without one requires a no from each mailer,
      // and the other rows require a yes from their own alone.
      EXPECT_EQ(looks_like(m, row.head), row.mailer == m) << row.name << ", " << mailer_name(m);
    }
    // Fewer bytes that hold the first lines tell what the whole head tells.
    for (std::size_t n = 0; n <= row.head.size(); ++n) {
      // Tries each length from nothing to the whole head. A caller may thus stop reading as soon
      // as holds_first_lines is true, without the answer changing later.
      const std::string_view bytes = std::string_view(row.head).substr(0, n);
      // Shorter starts promise nothing and are skipped. The binkd head without any LF is skipped
      // at every length, so only the check above covers it.
      if (!holds_first_lines(bytes)) continue;
      for (const Mailer m : kMailers) {
        EXPECT_EQ(looks_like(m, bytes), row.mailer == m) << row.name << ", " << n << " bytes";
      }
    }
  }
}

// The bytes suffice once the first line with text has its LF. Lines of only spaces, tabs or CR
// before it do not count, and a CR at the very end does not finish a line.
TEST(MailerLook, BytesHoldTheFirstLinesOnceEachHasItsLf) {
  const std::pair<std::string_view, bool> cases[] = {
      {"", false},
      {"Mail run complete\r", false},  // its LF may follow
      {"Mail run complete\r\n", true},
      {"\r\n\r\nMail run complete\r\n", true},
      {"\n \r\n\t", false},                 // no line with text yet
      {"\n \r\n[inbound failure]", false},  // the line with text is not ended
      {"\n \r\n[inbound failure]\n", true},
      {"[General]\n", true},
  };
  for (const auto& [bytes, holds] : cases) {
    EXPECT_EQ(holds_first_lines(bytes), holds) << bytes;
  }
}

TEST(JsonLine, TopLevelStringMembers) {
  // The order here fixes the order of the results: values[0] belongs to "msg" and values[1] to
  // "addr".
  const std::string_view keys[] = {"msg", "addr"};
  struct Case {
    std::string line;
    // Whether the line is accepted as one complete object, which is what json_members returns.
    bool whole;
    // Unset when the key is absent, when its value is not a string, and whenever the line is
    // refused.
    std::optional<std::string> msg, addr;
  };
  const Case cases[] = {
      {R"({"msg":"a","addr":"b"})", true, "a", "b"},
      {R"( { "addr" : "b" , "n" : -1.5e3, "t": true, "z": null } )", true, std::nullopt, "b"},
      {R"({"msg":1,"addr":["x",{"y":"}"}]})", true, std::nullopt, std::nullopt},
      {R"({"msg":"\"\\\/\b\f\n\r\t\u0041\u00e9\u2500\ud83d\ude00"})", true,
       "\"\\/\b\f\n\r\tA\xc3\xa9\xe2\x94\x80\xf0\x9f\x98\x80", std::nullopt},
      {R"({})", true, std::nullopt, std::nullopt},
      {R"({"msg":"a"} x)", false, std::nullopt, std::nullopt},
      {R"({"msg":"a")", false, std::nullopt, std::nullopt},
      {R"({"msg":"a","msg":"b"})", false, std::nullopt, std::nullopt},
      {R"({"msg":"\ud83d"})", false, std::nullopt, std::nullopt},
      {R"({"msg":"\x"})", false, std::nullopt, std::nullopt},
      {"{\"msg\":\"a\tb\"}", false, std::nullopt, std::nullopt},
      {R"({"msg":"a",})", false, std::nullopt, std::nullopt},
      {R"({"n":})", false, std::nullopt, std::nullopt},
      {std::string(100, '[') + "1" + std::string(100, ']'), false, std::nullopt, std::nullopt},
      {"{\"d\":" + std::string(100, '[') + std::string(100, ']') + "}", false, std::nullopt,
       std::nullopt},
      {"", false, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // Made anew for each case, so a value left from the one before cannot satisfy this one.
    std::optional<std::string> values[2];
    EXPECT_EQ(json_members(c.line, keys, values), c.whole) << c.line;
    // In {"msg":"a"} x the string is read before the line proves bad, and it must still come back
    // unset: a refused line yields no values.
    EXPECT_EQ(values[0], c.msg) << c.line;
    EXPECT_EQ(values[1], c.addr) << c.line;
  }
}

}  // namespace
}  // namespace mirzel::testing
