// What every mailer's reader shares: the addresses, the mailers' names, the
// look of each record, and a record read from its files, the current one
// and its rotations, newest first.
#include "stamp/mailer.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "stamp/posix_record.h"
#include "stamp/posix_stamp.h"
#include "stamp/reading.h"
#include "support/binary_run.h"
#include "support/tool_run.h"

namespace mirzel::testing {
namespace {

TEST(FtnAddressRule, ParsesAndMatches) {
  const auto a = parse_ftn_address("2:5020/1042.7@FidoNet");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->zone, 2);
  EXPECT_EQ(a->net, 5020);
  EXPECT_EQ(a->node, 1042);
  EXPECT_EQ(a->point, 7);
  EXPECT_EQ(a->domain, "fidonet");
  for (const char* bad : {"", "1:2", "1:2/", "1:/3", ":2/3", "1:2/3.", "1:2/3@", "1:2/3@a b",
                          "1:2/3x", "1:2/65536", "1:2/3.4.5", "1:2/3@a,b", "a:2/3", "1:2/3 "}) {
    EXPECT_FALSE(parse_ftn_address(bad)) << "'" << bad << "'";
  }
  struct Row {
    const char* wanted;
    const char* logged;
    bool same;
  };
  const Row rows[] = {
      {"1:2/3", "1:2/3@fidonet", true},  // no domain wanted: any
      {"1:2/3@fidonet", "1:2/3@FIDONET", true},
      {"1:2/3@fidonet", "1:2/3@othernet", false},
      {"1:2/3@fidonet", "1:2/3", false},
      {"1:2/3", "1:2/3.0@fidonet", true},  // point 0 is the node itself
      {"1:2/3", "1:2/3.4@fidonet", false},
      {"1:2/3.4", "1:2/3@fidonet", false},
      {"1:2/3", "1:2/34@fidonet", false},
      {"1:2/3", "1:20/3@fidonet", false},
      {"1:2/3", "2:2/3@fidonet", false},
  };
  for (const Row& row : rows) {
    const FtnAddress wanted = *parse_ftn_address(row.wanted);
    EXPECT_EQ(same_node(wanted, *parse_ftn_address(row.logged)), row.same)
        << row.wanted << " against " << row.logged;
    EXPECT_EQ(is_one_of(row.logged, std::span(&wanted, 1)), row.same) << row.logged;
  }
  const FtnAddress wanted = *parse_ftn_address("1:2/3");
  EXPECT_FALSE(is_one_of("1:2/3,", std::span(&wanted, 1)));
}

TEST(MailerNames, EachByItsName) {
  for (const Mailer m : kMailers) {
    EXPECT_EQ(mailer_named(mailer_name(m)), m) << mailer_name(m);
  }
  EXPECT_EQ(mailer_named("binkd"), Mailer::kBinkd);
  EXPECT_FALSE(mailer_named("Binkd"));
  EXPECT_FALSE(mailer_named(""));
}

std::string done(const std::string& when, const std::string& node) {
  return "+ " + when + " [1] done (to " + node + ", OK, S/R: 0/1 (0/1234 bytes))\n";
}

// binkd's log and its rotations: the newest file that holds a session
// gives it, a rotation that is not there yet is passed over, and a
// compressed one is refused before any file is read.
TEST(MailerRecord, TheCurrentFileAndItsRotations) {
  TempDir dir;
  dir.write("binkd.log", done("21 Dec 01:00:00", "1:9/9"));
  dir.write("binkd.log.1", done("14 Dec 01:00:00", "1:2/3") + done("15 Dec 01:00:00", "1:9/9"));
  dir.write("binkd.log.2", done("07 Dec 01:00:00", "1:2/3") + done("08 Dec 01:00:00", "1:5/5"));
  dir.write("binkd.log.3.gz", std::string("\x1f\x8b\x08\x00", 4) + "rest");
  mkdir(dir.at("DIR").c_str(), 0755);
  const Clock clock{{2026, 12, 21, 12, 0, 0, 1}, {}};
  struct Row {
    std::string name;
    std::vector<std::string> files;
    std::string node;
    std::string date;  // kind P; empty: none
    std::size_t file;  // the file it came from, or the one at fault
    RecordFault fault;
    std::size_t files_read;
  };
  const Row rows[] = {
      {"in the current log",
       {"binkd.log", "binkd.log.1"},
       "1:9/9",
       "Mon Dec 21 01:00:00 2026",
       0,
       RecordFault::kNone,
       1},
      {"in the first rotation",
       {"binkd.log", "binkd.log.1", "binkd.log.2"},
       "1:2/3",
       "Mon Dec 14 01:00:00 2026",
       1,
       RecordFault::kNone,
       2},
      {"in the second",
       {"binkd.log", "binkd.log.1", "binkd.log.2"},
       "1:5/5",
       "Tue Dec  8 01:00:00 2026",
       2,
       RecordFault::kNone,
       3},
      {"a rotation not there yet",
       {"binkd.log", "binkd.log.9", "binkd.log.2"},
       "1:5/5",
       "Tue Dec  8 01:00:00 2026",
       2,
       RecordFault::kNone,
       2},
      {"in none",
       {"binkd.log", "binkd.log.1", "binkd.log.2", "binkd.log.9"},
       "1:7/7",
       "",
       2,
       RecordFault::kNone,
       3},
      {"no current log", {"binkd.log.9", "binkd.log"}, "1:9/9", "", 0, RecordFault::kOpen, 0},
      {"a compressed rotation",
       {"binkd.log", "binkd.log.3.gz"},
       "1:9/9",
       "",
       1,
       RecordFault::kCompressed,
       0},
      {"a directory", {"binkd.log", "DIR"}, "1:9/9", "", 1, RecordFault::kNotAFile, 0},
  };
  for (const Row& row : rows) {
    std::vector<std::string> files;
    for (const std::string& f : row.files) files.push_back(dir.at(f));
    const RecordRead read = read_record(Mailer::kBinkd, files, query_of({row.node}), clock);
    EXPECT_EQ(read.when ? kind_p_date(*read.when) : "", row.date) << row.name;
    EXPECT_EQ(read.fault, row.fault) << row.name;
    EXPECT_EQ(read.file, row.file) << row.name;
    EXPECT_EQ(read.files_read, row.files_read) << row.name;
    if (read.when) {
      EXPECT_NE(dir.read(row.files[row.file]).find(read.line + "\n"), std::string::npos)
          << row.name << ": " << read.line;
    }
    if (read.fault == RecordFault::kOpen) {
      EXPECT_EQ(read.error, ENOENT) << row.name;
    }
  }
}

// Each record a gigabyte long (sparse but for its last kilobyte, which
// holds the session) costs what one of a kilobyte does: one block read,
// and the memory of the program stamping from it. binkstats.ini, which is
// read whole, is refused at that size before a byte is read.
TEST(MailerRecord, AGigabyteCostsWhatAKilobyteDoes) {
  struct Row {
    Mailer mailer;
    std::string filler;  // lines before the session, each ending in LF
    std::string session;
    std::string node;
    std::string date;  // kind P, in UTC
  };
  const Row rows[] = {
      {Mailer::kBinkd, done("21 Dec 03:00:00", "1:9/9"), done("21 Dec 04:05:06", "1:2/3"), "1:2/3",
       "Mon Dec 21 04:05:06 2026"},
      {Mailer::kBinkit, "[callout success: 1:9/9@fidonet]\n\tlocaltime = Dec 21 2026 03:00:00\n",
       "[inbound success: 1:2/3@fidonet]\n\tlocaltime = Dec 21 2026 04:05:06\n", "1:2/3",
       "Mon Dec 21 04:05:06 2026"},
      {Mailer::kEnigma,
       "{\"level\":30,\"msg\":\"Listening\",\"time\":\"2026-12-21T03:00:00.000Z\"}\n",
       "{\"level\":30,\"addr\":\"1:2/3@fidonet\",\"msg\":\"[BinkP/Caller] Session "
       "complete\",\"time\":\"2026-12-21T04:05:06.000Z\"}\n",
       "1:2/3", "Mon Dec 21 04:05:06 2026"},
      {Mailer::kQico, "21 Dec 26 03:00:00 qico[1]: session with 1:9/9 successful [ok]\n",
       "21 Dec 26 04:05:06 qico[2]: session with 1:2/3 successful [ok]\n", "1:2/3",
       "Mon Dec 21 04:05:06 2026"},
  };
  const Clock clock{{2026, 12, 21, 12, 0, 0, 1}, [](std::int64_t seconds) {
                      // UTC, as the program below runs with TZ=UTC.
                      return local_time_at(seconds);
                    }};
  for (const Row& row : rows) {
    const std::string name(mailer_name(row.mailer));
    TempDir dir;
    // A LF first: the sparse part before it is one line too long to hold.
    std::string tail(1, '\n');
    while (tail.size() < 1024 - row.filler.size() - row.session.size()) tail += row.filler;
    tail += row.session;
    dir.write("small", tail);
    const std::string big = dir.at("big");
    ASSERT_TRUE(dir.write_sparse("big", std::uint64_t{1} << 30, tail)) << name;

    const SessionQuery query = query_of({row.node});
    const std::vector<std::string> small_files{dir.at("small")}, big_files{big};
    const RecordRead of_small = read_record(row.mailer, small_files, query, clock);
    const RecordRead of_big = read_record(row.mailer, big_files, query, clock);
    ASSERT_TRUE(of_small.when) << name;
    EXPECT_EQ(kind_p_date(*of_small.when), row.date) << name;
    EXPECT_EQ(of_small.reads, 1u) << name;
    if (row.mailer == Mailer::kBinkit) {
      EXPECT_EQ(of_big.fault, RecordFault::kTooLarge) << name;
      EXPECT_EQ(of_big.reads, 0u) << name;
    } else {
      ASSERT_TRUE(of_big.when) << name;
      EXPECT_EQ(*of_big.when, *of_small.when) << name;
      EXPECT_EQ(of_big.reads, 1u) << name;
      EXPECT_EQ(of_big.bytes_read, kLogBlockSize) << name;
    }

    CommandOptions utc = in_dir(dir.path());
    utc.env = {"TZ=UTC"};
    const std::string option = "--" + name;
    const CommandResult small_run =
        run_command({stamp_binary(), option, "small", "--node", row.node, "s.log"}, utc);
    const CommandResult big_run =
        run_command({stamp_binary(), option, "big", "--node", row.node, "b.log"}, utc);
    EXPECT_EQ(small_run.status, 0) << name << ": " << small_run.err;
    EXPECT_EQ(big_run.status, row.mailer == Mailer::kBinkit ? 1 : 0) << name << ": " << big_run.err;
    EXPECT_LE(big_run.max_rss_kb, small_run.max_rss_kb + 1024) << name;
    std::printf("--%s: %ld KB at most from 1 KB, %ld KB from 1 GB\n", name.c_str(),
                small_run.max_rss_kb, big_run.max_rss_kb);
  }
}

}  // namespace
}  // namespace mirzel::testing
