// The mail-run time: the cut by log kind, the first non-empty log line, the
// console echo, and what a log that cannot be read does to a run.
#include "bulletin/mail_time.h"

#include <gtest/gtest.h>

#include <string>

#include "failure/failure_message.h"
#include "failure/run_end.h"
#include "input/config.h"
#include "run/run.h"
#include "state/run_context.h"
#include "support/expected_bytes.h"
#include "support/fake_host.h"

namespace mirzel {
namespace {

namespace ex = testing::expected;
using testing::FakeHost;

// Checks how the mail-run time is found, at three levels. cut_time gets bare lines, get_time runs
// through TimeCall on a fake host with one log, and run_program writes a whole bulletin to show
// what an unknown kind leaves there. TimeCall turns a RunStop into a flag, so a test can still
// read the console and the run's account after a stop. Each case that needs a host gets a new one,
// so no file, echo or account carries over.
const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Kind P keeps the last 24 bytes of a line; kind R keeps the first 16 of its last 17, which drops
// one closing byte. From 18 letters, R looks at B to R and yields B to Q. A line too short for
// that is kept whole: at 16 bytes R drops nothing, so 02:15) keeps its bracket.
TEST(MailTime, CutByKind) {
  struct CutCase {
    std::string line;
    std::string kind;
    std::string time;
  };
  const auto first = [](std::size_t n) { return kAlphabet.substr(0, n); };
  const CutCase cases[] = {
      {first(16), "P", "ABCDEFGHIJKLMNOP"},
      {first(17), "P", "ABCDEFGHIJKLMNOPQ"},
      {first(18), "P", "ABCDEFGHIJKLMNOPQR"},
      {first(23), "P", "ABCDEFGHIJKLMNOPQRSTUVW"},
      {first(24), "P", "ABCDEFGHIJKLMNOPQRSTUVWX"},
      {first(25), "P", "BCDEFGHIJKLMNOPQRSTUVWXY"},
      {first(16), "R", "ABCDEFGHIJKLMNOP"},
      {first(17), "R", "ABCDEFGHIJKLMNOP"},
      {first(18), "R", "BCDEFGHIJKLMNOPQ"},
      {first(23), "R", "GHIJKLMNOPQRSTUV"},
      {first(24), "R", "HIJKLMNOPQRSTUVW"},
      {first(25), "R", "IJKLMNOPQRSTUVWX"},
      {first(25), "p", "BCDEFGHIJKLMNOPQRSTUVWXY"},
      {first(18), "r", "BCDEFGHIJKLMNOPQ"},
      {"A", "P", "A"},
      {"A", "R", "A"},
      {"Mail run complete Mon Mar 14 02:15:07 1994", "P", "Mon Mar 14 02:15:07 1994"},
      {"02:15", "P", "02:15"},
      {"Poll ended (1994-03-14 02:15)", "R", "1994-03-14 02:15"},
      {"02:15)", "R", "02:15)"},
      // Bytes are taken as they stand: tabs, ESC, bytes above 0x7F.
      {"x\t\x1b\xdc" + first(20), "P", "x\t\x1b\xdc" + first(20)},
      // Any other kind leaves no time.
      {first(25), "Q", ""},
      {first(25), "", ""},
      {first(25), " P", ""},
      {first(25), "R ", ""},
      {first(25), "PR", ""},
  };
  for (const CutCase& c : cases) {
    EXPECT_EQ(cut_time(c.line, c.kind), c.time)
        << "kind \"" << c.kind << "\", line of " << c.line.size() << " bytes";
  }
}

// get_time on the fake host for one entry whose log holds `log` (none when
// `log` is absent).
struct TimeCall {
  // Must stay above state, which is built from it: members are initialised in the order they are
  // declared.
  FakeHost host;
  RunContext state{host};
  NetEntry entry{"Net", "LOGS\\NET.LOG", "P"};
  // If get_time throws, the assignment in call() never happens and this marker stays.
  std::string time_text = "no call yet";
  bool stopped = false;

  TimeCall() {
    // As in a pass writing its first network.
    state.config_loaded(1);
    state.pass_begins("OUT.TXT");
    state.network_reached(0);
  }
  void call(const std::string& kind) {
    entry.log_kind = kind;
    // Only a RunStop counts as a stop; any other exception leaves call() and fails the test.
    try {
      time_text = get_time(state, entry, 0);
    } catch (const RunStop&) {
      stopped = true;
    }
  }
};

// The first line with content is echoed whole, and only its cut becomes the time. A lone CR ends a
// line as CR LF does, and a line of nothing but NULs counts as empty. SPACE is content: 30 are
// echoed and 24 kept.
TEST(MailTime, FirstNonEmptyLineIsEchoedAndCut) {
  struct LineCase {
    const char* what;
    std::string log;
    std::string kind;
    std::string echoed;
    std::string time;
  };
  // A bare LF does not end a line, so this log is one line with LFs in it. It ends in a 24-byte
  // date and an LF: kind P keeps 24 of those 25 bytes and loses the M, while kind R drops the LF
  // and keeps the 16 bytes before it.
  const std::string lf_log = "run 1\nrun 2 Mon Mar 14 02:15:07 1994\n";
  const LineCase cases[] = {
      {"first line used", "first line\r\nsecond line\r\n", "P", "first line", "first line"},
      {"empty lines skipped", "\r\n\r\n\rthird\r\nfourth\r\n", "P", "third", "third"},
      {"NUL-only line skipped", std::string("\0\0\0\r\nafter\r\n", 12), "P", "after", "after"},
      {"SPACE-only line used", ex::sp(30) + "\r\nnot this\r\n", "P", ex::sp(30), ex::sp(24)},
      {"no line end at all", "Poll ended (1994-03-14 02:15)", "R", "Poll ended (1994-03-14 02:15)",
       "1994-03-14 02:15"},
      {"LF-only log, kind P", lf_log, "P", lf_log, "on Mar 14 02:15:07 1994\n"},
      {"LF-only log, kind R", lf_log, "R", lf_log, "14 02:15:07 1994"},
      {"lower-case kind", "Mail run complete Mon Mar 14 02:15:07 1994\r\n", "p",
       "Mail run complete Mon Mar 14 02:15:07 1994", "Mon Mar 14 02:15:07 1994"},
  };
  for (const LineCase& c : cases) {
    TimeCall t;
    // The entry spells this path with a backslash, so the log is found only if that is translated.
    t.host.put_file("LOGS/NET.LOG", c.log);
    t.call(c.kind);
    EXPECT_FALSE(t.stopped) << c.what;
    EXPECT_EQ(t.host.console, c.echoed + ex::kCrLf) << c.what;
    EXPECT_EQ(t.time_text, c.time) << c.what;
    // The account holds what the console showed and the bulletin gets.
    const std::vector<NetworkAccount>& read = t.state.account().passes.back().networks;
    ASSERT_EQ(read.size(), 1u) << c.what;
    EXPECT_EQ(read[0].echoed_line, c.echoed) << c.what;
    EXPECT_EQ(read[0].time_text, c.time) << c.what;
    EXPECT_EQ(t.host.open_handles(), 0u) << c.what << ": file 2 left open";
    EXPECT_EQ(t.state.files().state(2), SlotState::kClosed) << c.what;
    ASSERT_EQ(t.host.read_sharing.size(), 1u) << c.what;
    EXPECT_EQ(t.host.read_sharing[0], Sharing::kDenyNone) << c.what;
  }
}

// A log with no usable line stops the run before an echo or a record: the console holds the report
// alone, and the pass lists no network. The error is an errno only where the host refused the
// call; it is 0 for a path refused by its name and for the end of the data.
TEST(MailTime, UnreadableLogStopsBeforeTheEcho) {
  struct FailCase {
    const char* what;
    std::string log_path;
    bool present;
    std::string log;
    std::string message;
    FileOp op;
    int error;
  };
  // Byte 0x1A ends the data, so the text behind it does not count. Its literal is split because
  // the a and f of "after" are hex digits and would be taken into the escape.
  const FailCase cases[] = {
      {"missing log", "LOGS\\NET.LOG", false, "", "File not found", FileOp::kOpenRead, ENOENT},
      {"empty log", "LOGS\\NET.LOG", true, "", "Input past end of file", FileOp::kRead, 0},
      {"only empty lines", "LOGS\\NET.LOG", true, "\r\n\r\n\r", "Input past end of file",
       FileOp::kRead, 0},
      {"NUL bytes then the end", "LOGS\\NET.LOG", true, std::string("\0\0\r\n\0", 5),
       "Input past end of file", FileOp::kRead, 0},
      {"begins with 0x1A", "LOGS\\NET.LOG", true,
       "\x1a"
       "after the end\r\n",
       "Input past end of file", FileOp::kRead, 0},
      {"empty path", "", false, "", "Bad file name or number", FileOp::kOpenRead, 0},
      {"bad name", "NET*.LOG", false, "", "Bad file name", FileOp::kOpenRead, 0},
  };
  for (const FailCase& c : cases) {
    TimeCall t;
    if (c.present) t.host.put_file("LOGS/NET.LOG", c.log);
    t.entry.log_path = c.log_path;
    t.call("P");
    EXPECT_TRUE(t.stopped) << c.what;
    EXPECT_TRUE(ex::is_report(t.host.console, c.message)) << c.what << ": " << t.host.console;
    EXPECT_EQ(t.time_text, "no call yet") << c.what;
    EXPECT_TRUE(t.state.account().passes.back().networks.empty()) << c.what;
    // The account names the log as written, the operation and its errno.
    const FailureAccount* f = t.state.account().failure();
    ASSERT_NE(f, nullptr) << c.what;
    EXPECT_EQ(failure_message(f->code), c.message) << c.what;
    EXPECT_EQ(f->role, FileRole::kLog) << c.what;
    EXPECT_EQ(f->path, c.log_path) << c.what;
    EXPECT_EQ(f->op, c.op) << c.what;
    EXPECT_EQ(f->error, c.error) << c.what;
    EXPECT_EQ(f->network, 0) << c.what;
  }
}

TEST(MailTime, LogThatIsADirectoryIsRefused) {
  TimeCall t;
  t.host.put_directory("LOGS/NET.LOG");
  t.call("P");
  EXPECT_TRUE(t.stopped);
  EXPECT_TRUE(ex::is_report(t.host.console, "Path/File access error")) << t.host.console;
}

// The time is made anew for each entry, so First's time must not show under Second. An empty time
// is still centred, as a line of 38 spaces.
TEST(MailTime, UnknownKindAfterAPEntryGivesAnEmptyTimeLine) {
  FakeHost host;
  host.put_file("MIRZEL.CFG", testing::config_bytes("", "", "I", "OUT.TXT", "",
                                                    {{"First", "ONE.LOG", "P"},
                                                     {"Second", "TWO.LOG", "Q"},
                                                     {"Third", "ONE.LOG", "p"}}));
  host.put_file("ONE.LOG", "done Mon Mar 14 02:15:07 1994\r\n");
  host.put_file("TWO.LOG", "two's line\r\n");
  EXPECT_EQ(exit_outcome(run_program(host)).status, 0);
  // A pad is 38 less half the length, rounded down: 24 bytes give 26, First with 5 gives 36,
  // Second with 6 gives 35.
  const std::string time_line = ex::sp(26) + "Mon Mar 14 02:15:07 1994";
  EXPECT_EQ(host.file("OUT.TXT"), ex::bulletin(Style::kI, "", "",
                                               {{ex::sp(36) + "First", time_line},
                                                {ex::sp(35) + "Second", ex::sp(38)},
                                                {ex::sp(36) + "Third", time_line}}));
  // The log of the unknown kind is still read and echoed.
  EXPECT_EQ(host.console.substr(ex::kBannerBytes),
            "done Mon Mar 14 02:15:07 1994\r\ntwo's line\r\ndone Mon Mar 14 02:15:07 1994\r\n");
}

}  // namespace
}  // namespace mirzel
