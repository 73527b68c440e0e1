// A run stops when asked whatever file it waits on: each arrangement that
// would block an open or a read for ever (or read for ever), by each
// interrupt signal, through the real binary.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/binary_run.h"

namespace mirzel::testing {
namespace {

constexpr char kLineOne[] = "Mail run complete Mon Mar 14 02:15:07 1994";
constexpr char kBulletin[] = "B1.TXT";

std::string centred(const std::string& text) {
  return std::string(38 - text.size() / 2, ' ') + text + kCRLF;
}

// The plain bulletin up to the second network's name line: what a run
// stopped while it waits on the second log has written.
std::string lines_before_second_log() {
  return "Top" + std::string(kCRLF) + std::string(16, ' ') + "\xdc" + "" + std::string(45, '\xdc') +
         "\n\r" + std::string(29, ' ') + "Network Statistics" + std::string(15, ' ') + "\n\r" +
         std::string(16, ' ') + std::string(46, '\xdf') + kCRLF + std::string(16, ' ') +
         "Most Recent Mail Run," + kCRLF + " " + kCRLF + centred("One") +
         centred("Mon Mar 14 02:15:07 1994") + " " + kCRLF + centred("Two");
}

long read_bytes_of(int pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  long value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return -1;
}

// Waits until the run has read more than `bytes` (it is then inside the
// endless read); false when the time is up.
bool wait_reading(int pid, long bytes, int timeout_ms = 10000) {
  for (int waited = 0; waited < timeout_ms; waited += 5) {
    if (read_bytes_of(pid) > bytes) return true;
    usleep(5000);
  }
  return false;
}

// Feeds NUL bytes into a FIFO until the reader goes away.
class NulFeeder {
 public:
  explicit NulFeeder(const std::string& fifo) : path_(fifo) {
    thread_ = std::thread([this] {
      const int fd = fifo_writer(path_);
      if (fd < 0) return;
      fcntl(fd, F_SETFL, 0);  // blocking writes: wait for the reader
      const std::string zeros(65536, '\0');
      while (!stop_ && ::write(fd, zeros.data(), zeros.size()) > 0) {
      }
      close(fd);
    });
  }
  ~NulFeeder() {
    stop_ = true;
    // A writer still waiting for a reader gives up at its own timeout; a
    // blocked write ends when the reader is gone (EPIPE).
    thread_.join();
  }

 private:
  std::string path_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

struct Arrangement {
  const char* name;
  // Lays out the directory beyond the configuration and the first log.
  std::function<void(const TempDir&)> set_up;
  // Returns once the run waits where it is to be stopped; may start
  // helpers that live as long as `keep`.
  std::function<bool(const TempDir&, BinaryProcess&, std::vector<int>& keep)> wait;
  // What the bulletin holds afterwards; nullptr when none is written.
  bool writes_bulletin;
  bool close_writer_after_signal = false;
};

bool sleeping_after_first_echo(BinaryProcess& run) {
  return run.wait_output(std::string(kLineOne) + kCRLF) && wait_sleeping(run.pid());
}

const std::vector<Arrangement>& arrangements() {
  static const std::vector<Arrangement> all = {
      {"FIFO log with no writer", [](const TempDir& d) { d.make_fifo("TWO.LOG"); },
       [](const TempDir&, BinaryProcess& run, std::vector<int>&) {
         return sleeping_after_first_echo(run);
       },
       true},
      {"FIFO log with a silent writer", [](const TempDir& d) { d.make_fifo("TWO.LOG"); },
       [](const TempDir& d, BinaryProcess& run, std::vector<int>& keep) {
         const int writer = fifo_writer(d.at("TWO.LOG"));
         if (writer < 0) return false;
         keep.push_back(writer);
         return wait_sleeping(run.pid());
       },
       true},
      {"FIFO log whose silent writer closes after the signal",
       [](const TempDir& d) { d.make_fifo("TWO.LOG"); },
       [](const TempDir& d, BinaryProcess& run, std::vector<int>& keep) {
         const int writer = fifo_writer(d.at("TWO.LOG"));
         if (writer < 0) return false;
         keep.push_back(writer);
         return wait_sleeping(run.pid());
       },
       true, /*close_writer_after_signal=*/true},
      {"FIFO configuration with no writer",
       [](const TempDir& d) {
         unlink(d.at("MIRZEL.CFG").c_str());
         d.make_fifo("MIRZEL.CFG");
       },
       [](const TempDir&, BinaryProcess& run, std::vector<int>&) {
         return run.wait_output(banner_bytes()) && wait_sleeping(run.pid());
       },
       false},
      {"FIFO bulletin with no reader", [](const TempDir& d) { d.make_fifo(kBulletin); },
       [](const TempDir&, BinaryProcess& run, std::vector<int>&) {
         return run.wait_output(banner_bytes()) && wait_sleeping(run.pid());
       },
       false},
      {"FIFO log of endless NUL bytes", [](const TempDir& d) { d.make_fifo("TWO.LOG"); },
       [](const TempDir&, BinaryProcess& run, std::vector<int>&) {
         return run.wait_output(std::string(kLineOne) + kCRLF) && wait_reading(run.pid(), 1 << 20);
       },
       true},
      {"sparse log of 4 GiB of NUL bytes",
       [](const TempDir& d) {
         const int fd = open(d.at("TWO.LOG").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
         if (fd >= 0) {
           if (ftruncate(fd, 4L << 30) != 0) {
             // Checked below: the run then simply ends on its own.
           }
           close(fd);
         }
       },
       [](const TempDir&, BinaryProcess& run, std::vector<int>&) {
         return run.wait_output(std::string(kLineOne) + kCRLF) && wait_reading(run.pid(), 1 << 20);
       },
       true},
  };
  return all;
}

TEST(Blocking, EveryInterruptSignalEndsARunThatWaitsOnAFile) {
  signal(SIGPIPE, SIG_IGN);  // the NUL feeder's reader goes away
  for (const Arrangement& a : arrangements()) {
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
      const std::string label = std::string(a.name) + ", signal " + std::to_string(sig);
      TempDir dir;
      dir.write("MIRZEL.CFG", config_bytes("Top", "Bottom", "I", kBulletin, "B2.TXT",
                                           {{"One", "ONE.LOG", "P"}, {"Two", "TWO.LOG", "P"}}));
      dir.write("ONE.LOG", std::string(kLineOne) + kCRLF);
      a.set_up(dir);
      std::unique_ptr<NulFeeder> feeder;
      if (std::string(a.name).find("endless") != std::string::npos) {
        feeder = std::make_unique<NulFeeder>(dir.at("TWO.LOG"));
      }
      BinaryOptions options;
      options.dir = dir.path();
      options.timeout_ms = 20000;
      BinaryProcess run(options);
      std::vector<int> keep;
      ASSERT_TRUE(a.wait(dir, run, keep)) << label << ": the run never got there";

      const auto signalled = std::chrono::steady_clock::now();
      run.signal(sig);
      if (a.close_writer_after_signal) {
        for (const int fd : keep) close(fd);
        keep.clear();
      }
      const BinaryResult r = run.finish();
      const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - signalled)
                            .count();
      for (const int fd : keep) close(fd);
      ASSERT_FALSE(r.timed_out) << label;
      EXPECT_LT(took, 2000) << label << ": the run took " << took << " ms to end";
      EXPECT_EQ(r.signal, sig) << label << ": status " << r.status;
      // Nothing but the banner, the first network's line when the wait
      // came after it, and "*Break*" last; nothing of the waited-on file.
      const std::string echoed = a.writes_bulletin ? std::string(kLineOne) + kCRLF : "";
      EXPECT_EQ(r.out, banner_bytes() + echoed + kBreakWord) << label;
      if (a.writes_bulletin) {
        EXPECT_EQ(dir.read(kBulletin), lines_before_second_log()) << label;
      } else {
        EXPECT_FALSE(dir.exists("B2.TXT")) << label;
      }
    }
  }
}

// A signal that comes just as a run starts to wait at a FIFO, after its
// last look at the interrupt request and before the read blocks, is not
// slept through. Many runs at once, so that some signals land in that
// moment: each is let through its FIFO configuration's open by a writer
// that then sends nothing, and stopped at once.
TEST(Blocking, ASignalAsTheWaitBeginsIsNeverSleptThrough) {
  constexpr int kRounds = 8;
  constexpr int kAtOnce = 16;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::unique_ptr<TempDir>> dirs;
    std::vector<std::unique_ptr<BinaryProcess>> runs;
    std::vector<int> writers;
    for (int i = 0; i < kAtOnce; ++i) {
      dirs.push_back(std::make_unique<TempDir>());
      dirs.back()->make_fifo("MIRZEL.CFG");
      BinaryOptions options;
      options.dir = dirs.back()->path();
      options.timeout_ms = 10000;
      runs.push_back(std::make_unique<BinaryProcess>(options));
    }
    for (int i = 0; i < kAtOnce; ++i) {
      writers.push_back(fifo_writer(dirs[i]->at("MIRZEL.CFG")));
      ASSERT_GE(writers.back(), 0) << "run " << i << " of round " << round << " never opened it";
      runs[i]->signal(SIGTERM);
    }
    for (int i = 0; i < kAtOnce; ++i) {
      const BinaryResult r = runs[i]->finish();
      EXPECT_FALSE(r.timed_out) << "run " << i << " of round " << round << " slept through it";
      EXPECT_EQ(r.signal, SIGTERM) << "run " << i << " of round " << round;
      close(writers[i]);
    }
  }
}

}  // namespace
}  // namespace mirzel::testing
