// The real program on a pseudo-terminal: the screen clear, the report and
// the key prompt, what answers the prompt and what does not, the interrupt
// key between steps, and the terminal given back as it was.
//
// Typed-ahead keys are typed where they are sure to be ahead: before the
// program starts, or while it waits in the open of a FIFO before the run
// has failed. The key that answers is sent only once the terminal is raw,
// that is after the short moment and its discard, so no assertion depends
// on how fast the machine is. "Still running" is checked for a while after
// the early keys: a slow machine can only make that check pass, never fail.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <cstring>
#include <string>

#include "support/binary_run.h"
#include "support/two_networks.h"

namespace mirzel::testing {
namespace {

using two_networks::kLineOne;
using two_networks::kLineTwo;

::testing::AssertionResult same_settings(const struct termios& a, const struct termios& b) {
  if (a.c_iflag != b.c_iflag) return ::testing::AssertionFailure() << "c_iflag differs";
  if (a.c_oflag != b.c_oflag) return ::testing::AssertionFailure() << "c_oflag differs";
  if (a.c_cflag != b.c_cflag) return ::testing::AssertionFailure() << "c_cflag differs";
  if (a.c_lflag != b.c_lflag) return ::testing::AssertionFailure() << "c_lflag differs";
  if (std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) != 0) {
    return ::testing::AssertionFailure() << "c_cc differs";
  }
  if (cfgetispeed(&a) != cfgetispeed(&b) || cfgetospeed(&a) != cfgetospeed(&b)) {
    return ::testing::AssertionFailure() << "speed differs";
  }
  return ::testing::AssertionSuccess();
}

// Two networks; the second log is a FIFO, so the run waits in its open.
void set_up_fifo_run(const TempDir& dir) { two_networks::write(dir, "I", /*fifo=*/true); }

// True once a run of that board has echoed the first log's line and
// waits in the open of the second, which no writer has opened yet.
bool waits_at_the_fifo(PtyRun& run) {
  return run.wait_for(std::string(kLineOne) + kCRLF) && wait_sleeping(run.pid());
}

TEST(Terminal, MissingConfigClearsReportsAndWaitsForOneKey) {
  struct Key {
    const char* name;
    std::string bytes;
  };
  const Key keys[] = {{"letter", "x"}, {"Ctrl+C", "\x03"}, {"Enter", "\r"}, {"arrow", "\x1b[A"}};
  for (const Key& key : keys) {
    SCOPED_TRACE(key.name);
    TempDir dir;
    PtyRun run(dir.path(), false, false, /*typed_ahead=*/"ab");
    ASSERT_TRUE(run.wait_for(kPromptLine));
    ASSERT_TRUE(run.wait_raw());
    // The keys typed ahead were discarded; nothing has answered yet.
    EXPECT_TRUE(run.still_running_after(300));
    run.send(key.bytes);
    const BinaryResult r = run.finish();
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.signal, 0);
    // "ab" is the terminal's own echo of the early keys.
    const std::string expected = std::string("ab") + kClearScreen + banner_bytes();
    ASSERT_EQ(run.screen().substr(0, expected.size()), expected);
    EXPECT_EQ(report_at(run.screen(), expected.size(), "File not found"), 81u) << run.screen();
    EXPECT_EQ(run.screen().substr(expected.size() + 81), prompt_bytes());
    EXPECT_EQ(run.pending_input(), 0);  // the whole key was taken
    EXPECT_TRUE(same_settings(run.settings(), run.settings_before()));
    EXPECT_TRUE(dir.list().empty());
  }
}

TEST(Terminal, OneSideRedirectedGivesNoPrompt) {
  {
    SCOPED_TRACE("standard input redirected");
    TempDir dir;
    PtyRun run(dir.path(), /*stdin_redirected=*/true, false);
    const BinaryResult r = run.finish();
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 1);
    const std::string expected = std::string(kClearScreen) + banner_bytes();
    ASSERT_EQ(run.screen().substr(0, expected.size()), expected);
    EXPECT_EQ(report_at(run.screen(), expected.size(), "File not found"), 81u);
    EXPECT_EQ(run.screen().size(), expected.size() + 81);
  }
  {
    SCOPED_TRACE("standard output redirected");
    TempDir dir;
    PtyRun run(dir.path(), false, /*stdout_redirected=*/true);
    const BinaryResult r = run.finish();
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 1);
    // The clear still reaches the terminal; nothing else does.
    EXPECT_EQ(run.screen(), kClearScreen);
    EXPECT_EQ(r.out.size(), 67u + 81u);
    EXPECT_EQ(r.out.substr(0, 67), banner_bytes());
    EXPECT_EQ(report_at(r.out, 67, "File not found"), 81u);
  }
}

TEST(Terminal, KeysTypedBeforeTheFailureDoNotAnswerThePrompt) {
  TempDir dir;
  set_up_fifo_run(dir);
  PtyRun run(dir.path());
  ASSERT_TRUE(waits_at_the_fifo(run));
  run.send("zz");  // typed while the run is still going
  ASSERT_TRUE(run.wait_for(std::string(kLineOne) + kCRLF + "zz"));  // and taken in
  // A writer that leaves at once: the log holds no line, the run fails.
  ASSERT_TRUE(feed_fifo(dir.at("LOGS/TWO.LOG"), ""));
  ASSERT_TRUE(run.wait_for(kPromptLine));
  ASSERT_TRUE(run.wait_raw());
  EXPECT_TRUE(run.still_running_after(300));
  run.send("q");
  const BinaryResult r = run.finish();
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 1);
  const std::size_t at = run.screen().find(std::string(kLineOne) + kCRLF + "zz");
  ASSERT_NE(at, std::string::npos) << run.screen();
  const std::size_t report = at + std::strlen(kLineOne) + 4;
  EXPECT_NE(report_at(run.screen(), report, "Input past end of file"), 0u) << run.screen();
  EXPECT_TRUE(same_settings(run.settings(), run.settings_before()));
}

TEST(Terminal, TerminationSignalEndsTheWaitAndKeepsTheFailureStatus) {
  for (const int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig == SIGTERM ? "SIGTERM" : "SIGHUP");
    TempDir dir;
    PtyRun run(dir.path());
    ASSERT_TRUE(run.wait_for(kPromptLine));
    ASSERT_TRUE(run.wait_raw());
    run.signal(sig);
    const BinaryResult r = run.finish();
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(same_settings(run.settings(), run.settings_before()));
  }
}

TEST(Terminal, InterruptSignalDoesNotAnswerThePrompt) {
  TempDir dir;
  PtyRun run(dir.path());
  ASSERT_TRUE(run.wait_for(kPromptLine));
  ASSERT_TRUE(run.wait_raw());
  run.signal(SIGINT);
  EXPECT_TRUE(run.still_running_after(300));
  run.send("k");
  const BinaryResult r = run.finish();
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.signal, 0);
}

TEST(Terminal, InterruptBetweenStepsShowsBreakThenPromptsThenDiesBySignal) {
  struct Row {
    const char* name;
    int sig;
    bool by_key;  // the terminal's interrupt character rather than kill()
  };
  const Row rows[] = {
      {"Ctrl+C typed", SIGINT, true}, {"SIGTERM", SIGTERM, false}, {"SIGHUP", SIGHUP, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    set_up_fifo_run(dir);
    PtyRun run(dir.path());
    ASSERT_TRUE(waits_at_the_fifo(run));
    if (row.by_key) {
      run.send("\x03");
      // The terminal echoes ^C once it has sent the signal.
      ASSERT_TRUE(run.wait_for("^C"));
    } else {
      run.signal(row.sig);
    }
    // The signal ends the open that waits for a writer.
    ASSERT_TRUE(run.wait_for(std::string(kBreakWord) + kCRLF + kPromptLine));
    ASSERT_TRUE(run.wait_raw());
    run.send(" ");
    const BinaryResult r = run.finish();
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.signal, row.sig);
    const std::string& screen = run.screen();
    const std::string tail = std::string(kBreakWord) + prompt_bytes();
    EXPECT_EQ(screen.substr(screen.size() - std::min(screen.size(), tail.size())), tail);
    EXPECT_EQ(screen.find(kLineTwo), std::string::npos);  // the next log was not echoed
    // Written out at the end: up to the name line of the network whose
    // log was being opened.
    const std::string bulletin = dir.read(two_networks::kPlain);
    const std::string name_line = two_networks::name_line_two();
    EXPECT_EQ(bulletin.substr(0, 10), "Top text\r\n");
    EXPECT_EQ(bulletin.substr(bulletin.size() - std::min(bulletin.size(), name_line.size())),
              name_line);
    EXPECT_TRUE(same_settings(run.settings(), run.settings_before()));
  }
}

// The end's console writes may wait about a second in all on a console
// that does not drain; a sysop who takes longer than that to answer the
// prompt still gets its line end, since the wait for the key is no
// console write.
TEST(Terminal, AKeyPressedLongAfterTheInterruptStillEndsThePromptLine) {
  TempDir dir;
  set_up_fifo_run(dir);
  PtyRun run(dir.path());
  ASSERT_TRUE(waits_at_the_fifo(run));
  run.send("\x03");
  ASSERT_TRUE(run.wait_for(std::string(kBreakWord) + kCRLF + kPromptLine));
  ASSERT_TRUE(run.wait_raw());
  EXPECT_TRUE(run.still_running_after(2000));
  run.send(" ");
  const BinaryResult r = run.finish();
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.signal, SIGINT);
  EXPECT_TRUE(ends_with(run.screen(), std::string(kBreakWord) + prompt_bytes()))
      << ::testing::PrintToString(run.screen());
}

}  // namespace
}  // namespace mirzel::testing
