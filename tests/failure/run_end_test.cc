// The common end of every run, driven in-process on the fake host: the
// report, the key prompt, the write-out of open files, the interrupt
// between steps, and how the process is to end.
#include "failure/run_end.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "run/run.h"
#include "support/binary_run.h"
#include "support/fake_host.h"

namespace mirzel::testing {
namespace {

constexpr char kPlain[] = "NETSTAT.TXT";
constexpr char kAnsi[] = "NETSTAT.ANS";
constexpr char kLogOne[] = "LOGS\\ONE.LOG";
constexpr char kLogTwo[] = "LOGS\\TWO.LOG";
constexpr char kLineOne[] = "Mail run ended Tue Mar 03 02:15:00 1992";
constexpr char kLineTwo[] = "polled by the event at 02:00";

// A run of style `style` over two networks; `missing_second_log` leaves
// the second log away, so the run fails while the first bulletin is open.
void set_up(FakeHost& host, const std::string& style, bool missing_second_log = false) {
  host.put_file("MIRZEL.CFG",
                config_bytes("Top text", "Bottom text", style, kPlain, kAnsi,
                             {{"Harbor Net", kLogOne, "P"}, {"Lakeside Mail", kLogTwo, "R"}}));
  host.put_file(kLogOne, std::string(kCRLF) + kLineOne + kCRLF);
  if (!missing_second_log) host.put_file(kLogTwo, std::string(kLineTwo) + kCRLF);
}

std::string echoes(int passes) {
  std::string out;
  for (int i = 0; i < passes; ++i) out += std::string(kLineOne) + kCRLF + kLineTwo + kCRLF;
  return out;
}

TEST(RunEnd, NormalEndAsksNothingAndExitsZero) {
  FakeHost host;
  host.interactive = true;
  set_up(host, "A");
  const ExitOutcome outcome = run_program(host);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.signal, 0);
  EXPECT_EQ(host.console, banner_bytes() + echoes(2));
  EXPECT_EQ(host.key_waits, 0);
  EXPECT_EQ(host.arms, 1);
  EXPECT_EQ(host.restores, 1);
  EXPECT_EQ(host.open_handles(), 0u);
}

TEST(RunEnd, InvalidStyleExitsOneWithoutPrompt) {
  FakeHost host;
  host.interactive = true;
  set_up(host, "Q");
  const ExitOutcome outcome = run_program(host);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.signal, 0);
  EXPECT_EQ(host.key_waits, 0);
  EXPECT_EQ(host.console.find(kPromptLine), std::string::npos);
  EXPECT_TRUE(host.opened_for_writing.empty());
}

TEST(RunEnd, FailureReportsAndPromptsOnlyOnAnInteractiveConsole) {
  for (const bool interactive : {false, true}) {
    SCOPED_TRACE(interactive ? "interactive" : "redirected");
    FakeHost host;
    host.interactive = interactive;
    const ExitOutcome outcome = run_program(host);  // no MIRZEL.CFG
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.signal, 0);
    ASSERT_TRUE(starts_with(host.console, banner_bytes()));
    const std::size_t report = report_at(host.console, 67, "File not found");
    ASSERT_EQ(report, 81u) << host.console;
    EXPECT_EQ(host.console.substr(67 + report), interactive ? prompt_bytes() : "");
    EXPECT_EQ(host.key_waits, interactive ? 1 : 0);
    EXPECT_EQ(host.restores, 1);
    EXPECT_TRUE(host.opened_for_writing.empty());
  }
}

TEST(RunEnd, TwelfthRecordGivesAnEightyFiveByteReportLine) {
  FakeHost host;
  std::vector<NetRecord> nets(12, {"Net", "N.LOG", "P"});
  host.put_file("MIRZEL.CFG", config_bytes("", "", "I", kPlain, kAnsi, nets));
  const ExitOutcome outcome = run_program(host);
  EXPECT_EQ(outcome.status, 1);
  ASSERT_EQ(host.console.size(), 67u + 89u);
  EXPECT_EQ(report_at(host.console, 67, "Subscript out of range"), 89u) << host.console;
  EXPECT_EQ(host.count(HostOp::kOpenRead), 1u);  // no log was opened
}

TEST(RunEnd, FailedWriteOutAtTheEndIsReportedAfterTheFirstWithOnePrompt) {
  FakeHost host;
  host.interactive = true;
  set_up(host, "I", /*missing_second_log=*/true);
  // The bulletin's buffer goes out only at the end; the disk takes 10 bytes.
  host.faults.push_back({HostOp::kWrite, 0, kPlain, ENOSPC, 10});
  const ExitOutcome outcome = run_program(host);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.signal, 0);

  const std::string before = banner_bytes() + kLineOne + kCRLF;
  ASSERT_TRUE(starts_with(host.console, before)) << host.console;
  const std::size_t first = report_at(host.console, before.size(), "File not found");
  ASSERT_NE(first, 0u) << host.console;
  const std::size_t second = report_at(host.console, before.size() + first, "Disk full");
  ASSERT_NE(second, 0u) << host.console;
  EXPECT_EQ(host.console.substr(before.size() + first + second), prompt_bytes());
  EXPECT_EQ(host.key_waits, 1);
  EXPECT_EQ(host.file(kPlain), "Top text\r\n");
  EXPECT_EQ(host.open_handles(), 0u);
}

// The good run the interrupt sweep measures against.
struct Good {
  std::string console;
  std::string plain, ansi;
  std::vector<std::string> created;
  int checks = 0;
};

Good good_run() {
  FakeHost host;
  set_up(host, "A");
  const ExitOutcome outcome = run_program(host);
  EXPECT_EQ(outcome.status, 0);
  return {host.console, host.file(kPlain), host.file(kAnsi), host.opened_for_writing, host.checks};
}

TEST(Interrupt, AtTheFirstCheckShowsOnlyBreak) {
  FakeHost host;
  set_up(host, "X");
  host.interrupt_at_check = 1;
  const ExitOutcome outcome = run_program(host);
  EXPECT_EQ(host.console, kBreakWord);
  EXPECT_EQ(host.clears, 0);
  EXPECT_EQ(host.count(HostOp::kOpenRead), 0u);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.signal, SIGINT);
}

TEST(Interrupt, AtEveryCheckEndsThereWithWhatWasDoneKept) {
  const Good good = good_run();
  ASSERT_GT(good.checks, 50);
  std::string previous;
  for (int n = 1; n <= good.checks; ++n) {
    SCOPED_TRACE("interrupt at check " + std::to_string(n));
    FakeHost host;
    set_up(host, "A");
    host.interrupt_at_check = n;
    host.interrupt_signal = SIGHUP;
    const ExitOutcome outcome = run_program(host);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.signal, SIGHUP);
    ASSERT_TRUE(ends_with(host.console, kBreakWord)) << host.console;
    // Nothing shows that a later step would have shown, and each later
    // check shows at least what an earlier one did.
    const std::string shown = host.console.substr(0, host.console.size() - 7);
    EXPECT_TRUE(starts_with(good.console, shown)) << shown;
    EXPECT_TRUE(starts_with(shown, previous)) << shown;
    previous = shown;
    // Files: only those the good run had created by then, each holding a
    // start of the good bytes cut at a line end, all closed.
    ASSERT_LE(host.opened_for_writing.size(), good.created.size());
    for (std::size_t i = 0; i < host.opened_for_writing.size(); ++i) {
      EXPECT_EQ(host.opened_for_writing[i], good.created[i]);
    }
    const std::pair<const char*, const std::string*> files[] = {{kPlain, &good.plain},
                                                                {kAnsi, &good.ansi}};
    for (const auto& [path, bytes] : files) {
      if (!host.has_file(path)) continue;
      const std::string& got = host.file(path);
      EXPECT_TRUE(starts_with(*bytes, got)) << path;
      EXPECT_TRUE(got.empty() || ends_with(got, kCRLF)) << path;
    }
    EXPECT_EQ(host.open_handles(), 0u);
    EXPECT_EQ(host.discards, 1);
    EXPECT_EQ(host.key_waits, 0);
    EXPECT_EQ(host.restores, 1);
  }
}

TEST(Interrupt, PromptsOnAnInteractiveConsoleAndKeepsItsSignal) {
  const Good good = good_run();
  FakeHost host;
  set_up(host, "A");
  host.interactive = true;
  host.interrupt_at_check = good.checks / 2;
  host.interrupt_signal = SIGTERM;
  const ExitOutcome outcome = run_program(host);
  EXPECT_EQ(outcome.signal, SIGTERM);
  EXPECT_TRUE(ends_with(host.console, std::string(kBreakWord) + prompt_bytes())) << host.console;
  EXPECT_EQ(host.key_waits, 1);
}

TEST(Interrupt, WhoseWriteOutFailsEndsAsThatFailure) {
  const Good good = good_run();
  // The first check at which the bulletin's buffer holds a line.
  int n = 1;
  for (; n <= good.checks; ++n) {
    FakeHost probe;
    set_up(probe, "A");
    probe.interrupt_at_check = n;
    run_program(probe);
    if (probe.has_file(kPlain) && !probe.file(kPlain).empty()) break;
  }
  ASSERT_LE(n, good.checks);

  FakeHost host;
  set_up(host, "A");
  host.interactive = true;
  host.interrupt_at_check = n;
  host.faults.push_back({HostOp::kWrite, 0, kPlain, EIO, -1});
  const ExitOutcome outcome = run_program(host);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.signal, 0);
  const std::size_t at = host.console.rfind(kBreakWord);
  ASSERT_NE(at, std::string::npos);
  const std::size_t report = report_at(host.console, at + 7, "Device fault");
  ASSERT_NE(report, 0u) << host.console;
  EXPECT_EQ(host.console.substr(at + 7 + report), prompt_bytes());
  EXPECT_EQ(host.key_waits, 1);
}

TEST(RunEnd, LostConsoleWritesChangeNothingElse) {
  const Good good = good_run();
  FakeHost host;
  set_up(host, "A");
  host.faults.push_back({HostOp::kConsoleWrite, 0, "", EPIPE, -1});
  const ExitOutcome outcome = run_program(host);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(host.console, "");
  EXPECT_EQ(host.file(kPlain), good.plain);
  EXPECT_EQ(host.file(kAnsi), good.ansi);
}

TEST(RunEnd, SetupFailureUsesTheShortFormBeforeAnyStep) {
  FakeHost host;
  host.interactive = true;
  host.arm_error = ENOMEM;
  set_up(host, "A");
  const ExitOutcome outcome = run_program(host);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(host.console, std::string(kCRLF) + "Out of memory" + kCRLF);
  EXPECT_EQ(host.checks, 0);
  EXPECT_EQ(host.key_waits, 0);
  EXPECT_TRUE(host.calls.size() == 1u && host.calls[0].op == HostOp::kConsoleWrite);
}

}  // namespace
}  // namespace mirzel::testing
