// The real program with its output redirected: the report when
// MIRZEL.CFG is missing, console writes that fail, and the interrupt
// signals between steps.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <string>

#include "support/binary_run.h"

namespace mirzel::testing {
namespace {

constexpr char kLineOne[] = "Mail run ended Tue Mar 03 02:15:00 1992";
constexpr char kLineTwo[] = "polled by the event at 02:00";
constexpr char kNameTwo[] = "Lakeside Mail";

// MIRZEL.CFG over two networks whose logs are in LOGS; with `fifo` the
// second log is a FIFO, so the run blocks opening it until the test
// writes.
void set_up(const TempDir& dir, const std::string& style, bool fifo = false) {
  dir.write("MIRZEL.CFG",
            config_bytes("Top text", "Bottom text", style, "NETSTAT.TXT", "NETSTAT.ANS",
                         {{"Harbor Net", "LOGS\\ONE.LOG", "P"}, {kNameTwo, "LOGS\\TWO.LOG", "R"}}));
  mkdir(dir.at("LOGS").c_str(), 0700);
  dir.write("LOGS/ONE.LOG", std::string(kCRLF) + kLineOne + kCRLF);
  if (fifo) {
    dir.make_fifo("LOGS/TWO.LOG");
  } else {
    dir.write("LOGS/TWO.LOG", std::string(kLineTwo) + kCRLF);
  }
}

// The bulletins of an undisturbed run.
struct Reference {
  std::string plain, ansi;
};

const Reference& reference() {
  static const Reference ref = [] {
    TempDir dir;
    set_up(dir, "A");
    BinaryOptions options;
    options.dir = dir.path();
    const BinaryResult r = run_binary(options);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner_bytes() + kLineOne + kCRLF + kLineTwo + kCRLF + kLineOne + kCRLF +
                         kLineTwo + kCRLF);
    return Reference{dir.read("NETSTAT.TXT"), dir.read("NETSTAT.ANS")};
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

TEST(RunBinary, LostConsoleWritesChangeNeitherBulletinsNorStatus) {
  const Reference& ref = reference();
  ASSERT_TRUE(ref.plain.rfind("Top text\r\n", 0) == 0);
  ASSERT_TRUE(ends_with(ref.plain, "Bottom text\r\n"));
  ASSERT_TRUE(ends_with(ref.ansi, "Bottom text\r\n"));

  struct Sink {
    const char* name;
    bool full, closed, reader_gone;
  };
  const Sink sinks[] = {
      {"/dev/full", true, false, false},
      {"standard output closed", false, true, false},
      {"pipe whose reader is gone", false, false, true},
  };
  for (const Sink& sink : sinks) {
    BinaryOptions options;
    if (sink.full) options.stdout_path = "/dev/full";
    options.close_stdout = sink.closed;
    options.stdout_pipe_closed = sink.reader_gone;

    TempDir good;
    set_up(good, "A");
    options.dir = good.path();
    const BinaryResult r = run_binary(options);
    EXPECT_FALSE(r.timed_out) << sink.name;
    EXPECT_EQ(r.signal, 0) << sink.name;
    EXPECT_EQ(r.status, 0) << sink.name;
    EXPECT_EQ(good.read("NETSTAT.TXT"), ref.plain) << sink.name;
    EXPECT_EQ(good.read("NETSTAT.ANS"), ref.ansi) << sink.name;

    TempDir missing;
    options.dir = missing.path();
    const BinaryResult failed = run_binary(options);
    EXPECT_EQ(failed.signal, 0) << sink.name;
    EXPECT_EQ(failed.status, 1) << sink.name;
    EXPECT_TRUE(missing.list().empty()) << sink.name;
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

TEST(RunBinary, InterruptSignalEndsTheRunBetweenStepsAndKillsBySignal) {
  const Reference& ref = reference();
  // The plain bulletin up to the second network's name line: the step
  // after it is the log's open, where the run waits.
  const std::string name_line = std::string(38 - 13 / 2, ' ') + kNameTwo + kCRLF;
  const std::size_t cut = ref.plain.find(name_line);
  ASSERT_NE(cut, std::string::npos);
  const std::string written = ref.plain.substr(0, cut + name_line.size());

  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_name(sig));
    TempDir dir;
    set_up(dir, "I", /*fifo=*/true);
    BinaryOptions options;
    options.dir = dir.path();
    BinaryProcess run(options);
    ASSERT_TRUE(run.wait_output(std::string(kLineOne) + kCRLF));
    ASSERT_TRUE(wait_sleeping(run.pid()));  // in the open of the FIFO
    // The signal ends the open that waits for a writer, and the run with it.
    run.signal(sig);
    const BinaryResult r = run.finish();
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.signal, sig);
    EXPECT_EQ(r.out, banner_bytes() + kLineOne + kCRLF + kBreakWord);
    EXPECT_EQ(dir.read("NETSTAT.TXT"), written);
    EXPECT_FALSE(dir.exists("NETSTAT.ANS"));
  }
}

TEST(RunBinary, SignalIgnoredAtStartStaysIgnored) {
  const Reference& ref = reference();
  for (const int sig : {SIGHUP, SIGINT}) {
    SCOPED_TRACE(signal_name(sig));
    TempDir dir;
    // One pass, so the FIFO is opened once: a second open could meet this
    // writer before it has closed.
    set_up(dir, "I", /*fifo=*/true);
    BinaryOptions options;
    options.dir = dir.path();
    options.ignored_signals = {sig};
    BinaryProcess run(options);
    ASSERT_TRUE(run.wait_output(std::string(kLineOne) + kCRLF));
    ASSERT_TRUE(wait_sleeping(run.pid()));
    run.signal(sig);
    ASSERT_TRUE(feed_fifo(dir.at("LOGS/TWO.LOG"), std::string(kLineTwo) + kCRLF));
    const BinaryResult r = run.finish();
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner_bytes() + kLineOne + kCRLF + kLineTwo + kCRLF);
    EXPECT_EQ(dir.read("NETSTAT.TXT"), ref.plain);
  }
}

}  // namespace
}  // namespace mirzel::testing
