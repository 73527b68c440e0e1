// What every mailer's reader shares: the addresses, the mailers' names, the
// look of each record, and a record read from its files, the current one
// and its rotations, newest first.
#include "stamp/mailer.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "stamp/posix_record.h"
#include "support/binary_run.h"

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

// The first bytes of each mailer's record, and of files that are none.
TEST(MailerLook, TheFirstLineTellsTheRecord) {
  struct Row {
    std::string name;
    std::string head;
    std::optional<Mailer> mailer;  // the one it looks like; none: no mailer's
  };
  const Row rows[] = {
      {"binkd's start", "- 21 Dec 02:15:07 [12345] BEGIN, binkd/1.1a\n+ 21 Dec", Mailer::kBinkd},
      {"binkd's level mark a space", "  03 Jan 00:00:00 [7] reading config\n", Mailer::kBinkd},
      {"binkd's line cut by the head", "? 03 Jan 00:00:00 [77777", std::nullopt},
      {"binkd's line, but the first is a stamp",
       "Mail run complete Mon Dec 21 02:15:07 2026\r\n+ 21 Dec 02:15:07 [1] done (", std::nullopt},
      {"an empty file", "", std::nullopt},
      {"a CR LF log of a DOS mailer", "Poll ended (2026-12-21 02:15)\r\n", std::nullopt},
  };
  for (const Row& row : rows) {
    for (const Mailer m : kMailers) {
      EXPECT_EQ(looks_like(m, row.head), row.mailer == m) << row.name << ", " << mailer_name(m);
    }
  }
}

SessionQuery query_of(const std::string& node) { return {{*parse_ftn_address(node)}, false}; }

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
    const RecordRead read = read_record(Mailer::kBinkd, files, query_of(row.node), clock);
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

}  // namespace
}  // namespace mirzel::testing
