// The common end of a run where two things go wrong, driven in-process on
// the fake host: a failure whose write-out then fails too, an interrupt
// whose write-out fails, and a setup failure before the first step. Single
// failures and interrupts at every step are swept in tests/reliability.
#include "failure/run_end.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <string>

#include "run/run.h"
#include "support/binary_run.h"
#include "support/fake_host.h"
#include "support/two_networks.h"

namespace mirzel::testing {
namespace {

using two_networks::kLineOne;
using two_networks::kPlain;
using two_networks::put;

TEST(RunEnd, FailedWriteOutAtTheEndIsReportedAfterTheFirstWithOnePrompt) {
  FakeHost host;
  host.interactive = true;
  put(host, "I", /*second_log=*/false);
  // The bulletin's buffer goes out only at the end; the disk takes 10 bytes.
  host.faults.push_back({HostOp::kWrite, 0, kPlain, ENOSPC, 10});
  const ExitOutcome outcome = exit_outcome(run_program(host));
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

TEST(Interrupt, WhoseWriteOutFailsEndsAsThatFailure) {
  FakeHost good;
  put(good, "A");
  ASSERT_EQ(exit_outcome(run_program(good)).status, 0);
  // The first check at which the bulletin's buffer holds a line.
  int n = 1;
  for (; n <= good.checks; ++n) {
    FakeHost probe;
    put(probe, "A");
    probe.interrupt_at_check = n;
    exit_outcome(run_program(probe));
    if (probe.has_file(kPlain) && !probe.file(kPlain).empty()) break;
  }
  ASSERT_LE(n, good.checks);

  FakeHost host;
  put(host, "A");
  host.interactive = true;
  host.interrupt_at_check = n;
  host.faults.push_back({HostOp::kWrite, 0, kPlain, EIO, -1});
  const ExitOutcome outcome = exit_outcome(run_program(host));
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.signal, 0);
  const std::size_t at = host.console.rfind(kBreakWord);
  ASSERT_NE(at, std::string::npos);
  const std::size_t report = report_at(host.console, at + 7, "Device fault");
  ASSERT_NE(report, 0u) << host.console;
  EXPECT_EQ(host.console.substr(at + 7 + report), prompt_bytes());
  EXPECT_EQ(host.key_waits, 1);
}

TEST(RunEnd, SetupFailureUsesTheShortFormBeforeAnyStep) {
  FakeHost host;
  host.interactive = true;
  host.arm_error = ENOMEM;
  put(host, "A");
  const ExitOutcome outcome = exit_outcome(run_program(host));
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(host.console, std::string(kCRLF) + "Out of memory" + kCRLF);
  EXPECT_EQ(host.checks, 0);
  EXPECT_EQ(host.key_waits, 0);
  EXPECT_TRUE(host.calls.size() == 1u && host.calls[0].op == HostOp::kConsoleWrite);
}

}  // namespace
}  // namespace mirzel::testing
