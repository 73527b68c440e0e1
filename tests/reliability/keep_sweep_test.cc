// mirzel --keep-last-good swept on the fake host: a run of style A whose
// first bulletin exists and whose second is new, failed at every call and
// interrupted at every check. Each time the console and the exit are those
// of the same fault in a run without the option, and unless the run ended
// normally every bulletin is as it was before: the old first one, and no
// second one at all.
#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "run/run.h"
#include "support/binary_run.h"
#include "support/fake_host.h"

namespace mirzel::testing {
namespace {

constexpr char kB1[] = "B1.TXT";
constexpr char kB2[] = "B2.ANS";
// B1 exists before the run and B2 does not, so one run covers both replacing a bulletin and making
// a new one. This text must differ from what a good run writes, or as_before() could not tell a
// kept bulletin from a replaced one.
constexpr char kOldB1[] = "last night's bulletin\r\n";

// Every run needs a board of its own, because a run changes the files and counters of its host.
// The configuration names the first log with a backslash, while the host holds it under a slash.
std::unique_ptr<FakeHost> board() {
  auto h = std::make_unique<FakeHost>();
  // A top text long enough that each bulletin is written out once before
  // its close.
  h->put_file("MIRZEL.CFG", crlf_lines({"sweep", "", "", std::string(4500, '='), "bottom", "A", kB1,
                                        kB2, "---", "Harbor Net", "LOGS\\P.LOG", "P", "", "",
                                        "Lakeside", "R.LOG", "R", "", ""}));
  h->put_file("LOGS/P.LOG", crlf_lines({"", "Mail run complete Mon Mar 14 02:15:07 1994"}));
  h->put_file("R.LOG", crlf_lines({"Poll ended (1994-03-14 02:15)"}));
  h->put_file(kB1, kOldB1);
  return h;
}

// Owns the host past the end of the run, so that the tests can look at its files, console and call
// counts afterwards.
struct KeptRun {
  std::unique_ptr<FakeHost> host;
  ExitOutcome outcome;
};

// Faults and the interrupt have to be set before run_program starts. Checks are counted from 1, so
// the default interrupt_at of 0 interrupts nothing.
KeptRun run(BulletinMode mode, const std::vector<Fault>& faults, int interrupt_at = 0) {
  KeptRun r{board(), {}};
  r.host->faults = faults;
  r.host->interrupt_at_check = interrupt_at;
  r.host->interrupt_signal = SIGTERM;
  r.outcome = exit_outcome(run_program(*r.host, mode));
  return r;
}

// Whatever ended it, nothing is left open and nothing else was touched.
::testing::AssertionResult clean(const KeptRun& r) {
  if (r.host->open_handles() != 0) {
    return ::testing::AssertionFailure() << r.host->open_handles() << " handle(s) left open";
  }
  if (!r.host->stray_calls.empty()) {
    return ::testing::AssertionFailure()
           << "a call on a closed handle: " << r.host->stray_calls[0].path;
  }
  return ::testing::AssertionSuccess();
}

// Every bulletin as before the run.
::testing::AssertionResult as_before(const KeptRun& r) {
  if (r.host->file(kB1) != kOldB1) return ::testing::AssertionFailure() << kB1 << " changed";
  if (r.host->has_file(kB2)) return ::testing::AssertionFailure() << kB2 << " was made";
  // The two tests above see only names and contents; this one also catches a file put in place
  // with the same bytes as the old one.
  if (!r.host->placed.empty()) return ::testing::AssertionFailure() << "something was put in place";
  return ::testing::AssertionSuccess();
}

// The status alone is not enough: a run ended by an interrupt also has status 0 and differs only
// in its signal.
bool normal(const ExitOutcome& o) { return o.status == 0 && o.signal == 0; }

TEST(KeepSweep, AGoodRunWritesWhatARunWithoutTheOptionWrites) {
  const KeptRun plain = run(BulletinMode::kInPlace, {});
  const KeptRun kept = run(BulletinMode::kKeepLastGood, {});
  ASSERT_TRUE(normal(kept.outcome)) << kept.host->console;
  EXPECT_EQ(kept.host->console, plain.host->console);
  EXPECT_EQ(kept.host->file(kB1), plain.host->file(kB1));
  EXPECT_EQ(kept.host->file(kB2), plain.host->file(kB2));
  // The order counts, first bulletin first. The parentheses keep the macro from splitting its
  // arguments at the comma inside the braces.
  EXPECT_EQ(kept.host->placed, (std::vector<std::string>{kB1, kB2}));
  // The first is looked at and compared with the inputs, never cut; the
  // second is not made at its name.
  EXPECT_EQ(kept.host->count(HostOp::kTruncate), 0u);
  // Each bulletin gets its own replacement, but a single kPlace call then puts both in place.
  EXPECT_EQ(kept.host->count(HostOp::kReplace), 2u);
  EXPECT_EQ(kept.host->count(HostOp::kPlace), 1u);
  // Equal counts let the interrupt sweep below stop both modes at the same check number.
  EXPECT_EQ(kept.host->checks, plain.host->checks);
  EXPECT_TRUE(clean(kept));
}

// A fault is aimed at the nth call of its operation, so the table holds only operations that both
// modes make. Truncating belongs to the run in place, replacing and placing to the other, and
// closes have a test of their own below.
TEST(KeepSweep, EveryFaultOfACallBothRunsMakeEndsAsWithoutTheOption) {
  struct Kind {
    HostOp op;
    int error;
    // Bytes a write takes before it fails, -1 for none: ENOSPC with 100 takes 100 bytes and then
    // fails, and error 0 with 7 is a short write of 7 bytes.
    long taken;
  };
  const Kind kinds[] = {
      {HostOp::kOpenRead, EIO, -1},     {HostOp::kOpenRead, EACCES, -1},
      {HostOp::kOpenRead, EINTR, -1},   {HostOp::kRead, EIO, -1},
      {HostOp::kRead, EINTR, -1},       {HostOp::kCreate, EACCES, -1},
      {HostOp::kCreate, EMFILE, -1},    {HostOp::kCreate, EINTR, -1},
      {HostOp::kIdentifyOpen, EIO, -1}, {HostOp::kIdentify, EACCES, -1},
      {HostOp::kWrite, EIO, -1},        {HostOp::kWrite, ENOSPC, 100},
      {HostOp::kWrite, 0, 7},           {HostOp::kWrite, EINTR, 100},
      {HostOp::kConsoleWrite, EIO, -1}, {HostOp::kConsoleWrite, EINTR, -1},
  };
  const KeptRun good = run(BulletinMode::kKeepLastGood, {});
  int runs = 0;
  for (const Kind& kind : kinds) {
    const int calls = static_cast<int>(good.host->count(kind.op));
    // Without this, an operation the run no longer makes would pass with nothing tried.
    ASSERT_GT(calls, 0);
    for (int n = 1; n <= calls; ++n) {
      const Fault fault{kind.op, n, "", kind.error, kind.taken};
      const KeptRun plain = run(BulletinMode::kInPlace, {fault});
      const KeptRun kept = run(BulletinMode::kKeepLastGood, {fault});
      ++runs;
      const std::string label = "op " + std::to_string(static_cast<int>(kind.op)) + " #" +
                                std::to_string(n) + " errno " + std::to_string(kind.error);
      EXPECT_EQ(kept.host->console, plain.host->console) << label;
      EXPECT_EQ(kept.outcome.status, plain.outcome.status) << label;
      EXPECT_EQ(kept.outcome.signal, plain.outcome.signal) << label;
      EXPECT_TRUE(clean(kept)) << label;
      // Some faults do not stop a run, such as a lost console line (EIO) or an input that cannot
      // be identified (EACCES). Both bulletins must then be complete; after any other end neither
      // may have changed, even if the first was already fully written.
      if (normal(kept.outcome)) {
        EXPECT_EQ(kept.host->file(kB1), plain.host->file(kB1)) << label;
        EXPECT_EQ(kept.host->file(kB2), plain.host->file(kB2)) << label;
      } else {
        EXPECT_TRUE(as_before(kept)) << label;
      }
    }
  }
  // Counts pairs of runs, so a smaller board cannot quietly thin out the sweep.
  EXPECT_GT(runs, 60);
}

TEST(KeepSweep, EveryInterruptEndsAsWithoutTheOptionAndLeavesTheBulletins) {
  const int checks = run(BulletinMode::kKeepLastGood, {}).host->checks;
  ASSERT_GT(checks, 40);
  // The last check is included, so the bulletins may be put in place only after it: an interrupt
  // there must still leave the old ones.
  for (int k = 1; k <= checks; ++k) {
    const KeptRun plain = run(BulletinMode::kInPlace, {}, k);
    const KeptRun kept = run(BulletinMode::kKeepLastGood, {}, k);
    const std::string label = "interrupt at check " + std::to_string(k);
    EXPECT_EQ(kept.host->console, plain.host->console) << label;
    EXPECT_EQ(kept.outcome.signal, SIGTERM) << label;
    EXPECT_TRUE(clean(kept)) << label;
    EXPECT_TRUE(as_before(kept)) << label;
  }
}

// Placing is all or nothing: a fault naming either bulletin must leave both as they were.
TEST(KeepSweep, AFailureToPutThemInPlaceIsReportedAndLeavesEveryBulletin) {
  struct Case {
    const char* name;
    Fault fault;
    const char* message;
  };
  // For kPlace the last field picks the stage that fails: ENOSPC with -1 is a full directory, "Too
  // many files", and with 0 a full disk at the flush, "Disk full". The kPlace cases are all call
  // 1, since one call places both bulletins, while the second bulletin's replacement is kReplace
  // call 2.
  const Case cases[] = {
      {"naming the second refused", {HostOp::kPlace, 1, kB2, EACCES, -1}, "Path/File access error"},
      {"its directory full", {HostOp::kPlace, 1, kB1, ENOSPC, -1}, "Too many files"},
      {"the first's flush failing", {HostOp::kPlace, 1, kB1, EIO, 0}, "Device fault"},
      {"the disk full at the flush", {HostOp::kPlace, 1, kB2, ENOSPC, 0}, "Disk full"},
      {"no file for a replacement", {HostOp::kReplace, 2, kB2, ENOSPC, -1}, "Too many files"},
      {"a read-only file system", {HostOp::kReplace, 1, kB1, EROFS, -1}, "Permission denied"},
  };
  for (const Case& c : cases) {
    const KeptRun r = run(BulletinMode::kKeepLastGood, {c.fault});
    EXPECT_EQ(r.outcome.status, 1) << c.name;
    EXPECT_EQ(occurrences(r.host->console, kReportWords), 1u) << c.name << ": " << r.host->console;
    // With the count above, this shows that the only report is the expected one and that it starts
    // on a new line.
    EXPECT_EQ(occurrences(r.host->console, std::string(kCRLF) + c.message + kReportWords), 1u)
        << c.name << ": " << r.host->console;
    EXPECT_TRUE(clean(r)) << c.name;
    EXPECT_TRUE(as_before(r)) << c.name;
  }
}

// Compared with a good run of the same mode, not with a run in place, where a failed close of a
// bulletin is reported and ends the run with status 1.
TEST(KeepSweep, CloseFaultsChangeNothing) {
  const KeptRun good = run(BulletinMode::kKeepLastGood, {});
  const int closes = static_cast<int>(good.host->count(HostOp::kClose));
  for (int n = 1; n <= closes; ++n) {
    const KeptRun r = run(BulletinMode::kKeepLastGood, {{HostOp::kClose, n, "", EIO, -1}});
    EXPECT_TRUE(normal(r.outcome)) << "close #" << n << ": " << r.host->console;
    EXPECT_EQ(r.host->file(kB1), good.host->file(kB1)) << "close #" << n;
    EXPECT_EQ(r.host->file(kB2), good.host->file(kB2)) << "close #" << n;
  }
}

}  // namespace
}  // namespace mirzel::testing
