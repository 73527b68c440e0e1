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

// A signal while the run waits on a FIFO (in its open or its first read)
// is the subject of reliability/blocking_test.cc, by each signal.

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
