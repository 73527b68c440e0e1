// The real program with its output redirected: the whole console when
// MIRZEL.CFG is missing, and the interrupt signals between steps while the
// run waits on a FIFO. Lost standard output is one of the real faults.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "support/binary_run.h"
#include "support/two_networks.h"

namespace mirzel::testing {
namespace {

using two_networks::kAnsi;
using two_networks::kLineOne;
using two_networks::kLineTwo;
using two_networks::kPlain;

constexpr char kFifo[] = "LOGS/TWO.LOG";

// The bulletins of an undisturbed run.
struct Reference {
  std::string plain, ansi;
};

const Reference& reference() {
  static const Reference ref = [] {
    TempDir dir;
    two_networks::write(dir, "A");
    BinaryOptions options;
    options.dir = dir.path();
    const BinaryResult r = run_binary(options);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner_bytes() + two_networks::echoes(2));
    return Reference{dir.read(kPlain), dir.read(kAnsi)};
  }();
  return ref;
}

TEST(RunBinary, MissingConfigGivesTheBannerAndOneReport) {
  std::string location;
  for (int run = 0; run < 2; ++run) {
    TempDir dir;
    BinaryOptions options;
    options.dir = dir.path();
    const BinaryResult r = run_binary(options);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.signal, 0);
    ASSERT_EQ(r.out.size(), 67u + 81u) << r.out;
    EXPECT_EQ(r.out.substr(0, 67), banner_bytes());
    EXPECT_EQ(report_at(r.out, 67, "File not found"), 81u) << r.out;
    // The same failure at the same step has the same location every time.
    const std::string here = r.out.substr(67 + 81 - 11, 9);
    if (run == 1) {
      EXPECT_EQ(here, location);
    }
    location = here;
    EXPECT_TRUE(dir.list().empty());
  }
}

const char* signal_name(int sig) {
  switch (sig) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
  }
  return "?";
}

// The second log is a FIFO; the signal comes while the run waits in its
// open, or in its first read once a writer has opened it. Either way the
// run ends at the check before its next step: "*Break*" last, the line fed
// afterwards never echoed, the bulletin holding every line before the wait,
// and the process ended by that signal.
TEST(RunBinary, InterruptSignalEndsTheRunBetweenStepsAndKillsBySignal) {
  const Reference& ref = reference();
  // The plain bulletin up to the second network's name line: the step
  // after it is the log's open.
  const std::string name_line = two_networks::name_line_two();
  const std::size_t cut = ref.plain.find(name_line);
  ASSERT_NE(cut, std::string::npos);
  const std::string written = ref.plain.substr(0, cut + name_line.size());

  for (const bool in_read : {false, true}) {
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::string(in_read ? "in the first read, " : "in the open, ") +
                   signal_name(sig));
      TempDir dir;
      two_networks::write(dir, "I", /*fifo=*/true);
      BinaryOptions options;
      options.dir = dir.path();
      BinaryProcess run(options);
      ASSERT_TRUE(run.wait_output(std::string(kLineOne) + kCRLF));
      if (in_read) {
        // A writer can open the FIFO once the run waits in its open; the
        // run then waits in its first read. The signal is pending before
        // the line arrives, so the read returns with the request taken.
        const int writer = fifo_writer(dir.at(kFifo));
        ASSERT_GE(writer, 0) << "the run never opened the FIFO";
        run.signal(sig);
        feed_writer(writer, std::string(kLineTwo) + kCRLF);
      } else {
        ASSERT_TRUE(wait_sleeping(run.pid()));  // in the open of the FIFO
        run.signal(sig);
        // The open under way finishes; the check before the next step ends it.
        ASSERT_TRUE(feed_fifo(dir.at(kFifo), std::string(kLineTwo) + kCRLF));
      }
      const BinaryResult r = run.finish();
      ASSERT_FALSE(r.timed_out);
      EXPECT_EQ(r.signal, sig);
      EXPECT_EQ(r.out, banner_bytes() + kLineOne + kCRLF + kBreakWord);
      EXPECT_EQ(dir.read(kPlain), written);
      EXPECT_FALSE(dir.exists(kAnsi));
    }
  }
}

TEST(RunBinary, SignalIgnoredAtStartStaysIgnored) {
  const Reference& ref = reference();
  for (const int sig : {SIGHUP, SIGINT}) {
    SCOPED_TRACE(signal_name(sig));
    TempDir dir;
    // One pass, so the FIFO is opened once: a second open could meet this
    // writer before it has closed.
    two_networks::write(dir, "I", /*fifo=*/true);
    BinaryOptions options;
    options.dir = dir.path();
    options.ignored_signals = {sig};
    BinaryProcess run(options);
    ASSERT_TRUE(run.wait_output(std::string(kLineOne) + kCRLF));
    ASSERT_TRUE(wait_sleeping(run.pid()));
    run.signal(sig);
    ASSERT_TRUE(feed_fifo(dir.at(kFifo), std::string(kLineTwo) + kCRLF));
    const BinaryResult r = run.finish();
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner_bytes() + kLineOne + kCRLF + kLineTwo + kCRLF);
    EXPECT_EQ(dir.read(kPlain), ref.plain);
  }
}

}  // namespace
}  // namespace mirzel::testing
