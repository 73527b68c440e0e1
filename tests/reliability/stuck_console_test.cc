// One interrupt signal ends a run whose console never drains: standard
// output a pipe that nobody reads (full, or with room for part of the
// write, which a signal then cuts short after some bytes), or a terminal
// whose output is suspended, with the run waiting in a console write at
// the banner, in the echo of a long log line (32,000 bytes) and in a
// failure report. Each run ends by that one signal within a few seconds,
// and the bulletin holds every line written before the cut. So does a run
// that the signal reaches just before a console write begins, after the
// run's look at its interrupt flag (a pause put there by a preloaded
// library, tests/support/console_stall.cc): the write then waits with no
// signal to come.
// Through the real binary; all runs wait at once, so each table costs
// about one console deadline (two for the late signal, which the host's
// alarm meets a second later).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "support/binary_run.h"

namespace mirzel::testing {
namespace {

constexpr char kBulletin[] = "B1.TXT";
constexpr char kLineOne[] = "Mail run complete Mon Mar 14 02:15:07 1994";
constexpr char kLineTwo[] = "Mail run complete Tue Mar 15 03:16:08 1994";
// The second log's line: long enough that a pipe with room for part of it
// takes that part, and the write waits for the rest.
constexpr std::size_t kLongLine = 32000;

enum class Console { kFullPipe, kPipeWithRoom, kSuspendedTerminal };
enum class Point { kBanner, kEcho, kReport };

const char* name_of(Console c) {
  switch (c) {
    case Console::kFullPipe: return "full pipe";
    case Console::kPipeWithRoom: return "pipe with room";
    case Console::kSuspendedTerminal: return "suspended tty";
  }
  return "?";
}

// The room a pipe with room has: two pages for the echo, which takes them
// and waits for the rest; for the banner's and the report's short lines,
// less than each, at the end of the last page, so that they wait before
// the first byte as on a full pipe.
std::size_t room_for(Point p) { return p == Point::kEcho ? 8192 : 16; }
const char* name_of(Point p) {
  switch (p) {
    case Point::kBanner: return "at the banner";
    case Point::kEcho: return "mid-echo";
    case Point::kReport: return "at the failure report";
  }
  return "?";
}

std::string centred(const std::string& text) {
  return std::string(38 - text.size() / 2, ' ') + text + kCRLF;
}

// The plain bulletin's lines up to network `n`'s name line (n from 1).
std::string lines_to_name(int n) {
  std::string out = std::string("Top") + kCRLF + std::string(16, ' ') + std::string(46, '\xdc') +
                    "\n\r" + std::string(29, ' ') + "Network Statistics" + std::string(15, ' ') +
                    "\n\r" + std::string(16, ' ') + std::string(46, '\xdf') + kCRLF +
                    std::string(16, ' ') + "Most Recent Mail Run," + kCRLF;
  out += std::string(" ") + kCRLF + centred("One");
  if (n == 2) out += centred("Mon Mar 14 02:15:07 1994") + " " + kCRLF + centred("Two");
  return out;
}

struct Scenario {
  Scenario(Console c, Point p, int sig, bool late_signal = false)
      : console(c), point(p), signal(sig), late(late_signal) {}
  Console console;
  Point point;
  int signal;
  // The signal comes while the run is held just before the write that
  // waits (the console_stall library's gate), not while it waits.
  bool late;
  std::unique_ptr<TempDir> dir;
  std::unique_ptr<BinaryProcess> pipe_run;
  std::unique_ptr<PtyRun> tty_run;
  int gate = -1;  // the writing end of the gate, held until the signal
  long signalled_at = 0;
  long ended_at = 0;

  std::string label() const {
    return std::string(name_of(console)) + ", " + name_of(point) +
           (signal != 0 ? ", signal " + std::to_string(signal) : ", no signal") +
           (late ? ", just before the write" : "");
  }
  int pid() const { return pipe_run ? pipe_run->pid() : tty_run->pid(); }
  std::size_t room() const { return console == Console::kPipeWithRoom ? room_for(point) : 0; }
  void block_console() {
    if (pipe_run) {
      pipe_run->fill_output(room());
    } else {
      tty_run->suspend_output();
    }
  }
};

// Lays out the board and starts the run, with the console blocked where
// `s.point` asks: at once for the banner; after the run has echoed the
// first log and waits for the second (a FIFO) for the echo; after the
// banner, while the run waits for MIRZEL.CFG (a FIFO), for a report on a
// missing first log.
::testing::AssertionResult start(Scenario& s) {
  s.dir = std::make_unique<TempDir>();
  const TempDir& d = *s.dir;
  const std::string cfg = config_bytes("Top", "Bottom", "I", kBulletin, "",
                                       {{"One", "ONE.LOG", "P"}, {"Two", "TWO.LOG", "P"}});
  std::string fifo;
  if (s.point == Point::kReport) {
    d.make_fifo("MIRZEL.CFG");
    fifo = "MIRZEL.CFG";
  } else {
    d.write("MIRZEL.CFG", cfg);
    d.write("ONE.LOG", std::string(kLineOne) + kCRLF);
    d.make_fifo("TWO.LOG");
    fifo = "TWO.LOG";
  }
  std::vector<std::string> env;
  if (s.late) {
    d.make_fifo("GATE");
    env = stalling({"MIRZEL_STALL_GATE=" + d.at("GATE")});
  }
  // For the banner the console is blocked before the program starts.
  const bool blocked_at_start = s.point == Point::kBanner;
  if (s.console != Console::kSuspendedTerminal) {
    BinaryOptions o;
    o.dir = d.path();
    o.timeout_ms = 8000;
    o.stdout_pipe_full = blocked_at_start;
    o.stdout_pipe_room = s.room();
    o.env = env;
    s.pipe_run = std::make_unique<BinaryProcess>(o);
  } else {
    s.tty_run = std::make_unique<PtyRun>(d.path(), false, false, "", blocked_at_start, env);
  }
  if (!blocked_at_start) {
    if (!wait_sleeping(s.pid())) return ::testing::AssertionFailure() << "never waited on " << fifo;
    s.block_console();
    const std::string long_line =
        std::string(kLongLine - (sizeof kLineTwo - 1), 'x') + kLineTwo + kCRLF;
    const std::string feed = s.point == Point::kReport ? cfg : long_line;
    if (!feed_fifo(d.at(fifo), feed))
      return ::testing::AssertionFailure() << "no reader of " << fifo;
  }
  if (s.late) {
    // Open once the run waits at the gate, before its write.
    s.gate = fifo_writer(d.at("GATE"));
    if (s.gate < 0) return ::testing::AssertionFailure() << "never came to the gate";
  } else if (!wait_writing(s.pid())) {
    return ::testing::AssertionFailure() << "never waited in a console write";
  }
  return ::testing::AssertionSuccess();
}

// Starts every run of `table` and sends each its signal, if it has one
// (letting a run held at the gate go on only after it), then waits for
// their ends together: each ends within 3 s of the signal (of its wait on
// the console, without one), by that signal (without one, by itself with
// status 1, the failure's), with the bulletin's lines up to the cut.
void signal_and_check(std::vector<Scenario>& table) {
  for (Scenario& s : table) {
    ASSERT_TRUE(start(s)) << s.label();
    s.signalled_at = now_ms();
    if (s.signal != 0) kill(s.pid(), s.signal);
    if (s.gate >= 0) close(s.gate);
  }
  const long give_up = now_ms() + 6000;
  for (std::size_t ended = 0; ended < table.size() && now_ms() < give_up;) {
    ended = 0;
    for (Scenario& s : table) {
      if (s.ended_at == 0) {
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(s.pid()), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == s.pid()) {
          s.ended_at = now_ms();
        }
      }
      ended += s.ended_at != 0;
    }
    usleep(2000);
  }
  for (Scenario& s : table) {
    const BinaryResult r = s.pipe_run ? s.pipe_run->finish() : s.tty_run->finish(1000);
    if (s.ended_at == 0) {
      ADD_FAILURE() << s.label() << ": still running 6 s later";
      continue;
    }
    EXPECT_LE(s.ended_at - s.signalled_at, 3000) << s.label();
    EXPECT_EQ(r.signal, s.signal) << s.label() << ", status " << r.status;
    if (s.signal == 0) {
      EXPECT_EQ(r.status, 1) << s.label();
    }
    // Every line written before the cut is in the file.
    switch (s.point) {
      case Point::kBanner: EXPECT_FALSE(s.dir->exists(kBulletin)) << s.label(); break;
      case Point::kEcho: EXPECT_EQ(s.dir->read(kBulletin), lines_to_name(2)) << s.label(); break;
      case Point::kReport: EXPECT_EQ(s.dir->read(kBulletin), lines_to_name(1)) << s.label(); break;
    }
  }
}

TEST(StuckConsole, OneSignalEndsTheRunAndKeepsTheBulletin) {
  std::vector<Scenario> table;
  for (const Console console :
       {Console::kFullPipe, Console::kPipeWithRoom, Console::kSuspendedTerminal}) {
    for (const Point point : {Point::kBanner, Point::kEcho, Point::kReport}) {
      for (const int sig : {SIGTERM, SIGINT, SIGHUP}) table.emplace_back(console, point, sig);
    }
  }
  signal_and_check(table);
}

// The signal is handled after the run's last look at its flag and before
// the write begins, which then waits on the console with no signal to cut
// it: the writev of a line on a pipe, the clear of a terminal (a write
// loop), the echo on a terminal (the console's write loop) and on a pipe.
TEST(StuckConsole, ASignalJustBeforeTheWriteEndsTheRunToo) {
  std::vector<Scenario> table;
  int row = 0;
  for (const Console console : {Console::kFullPipe, Console::kSuspendedTerminal}) {
    for (const Point point : {Point::kBanner, Point::kEcho}) {
      const int sig = std::array{SIGTERM, SIGINT, SIGHUP}[row++ % 3];
      table.emplace_back(console, point, sig, /*late_signal=*/true);
    }
  }
  signal_and_check(table);
}

// With no signal at all, a failing run ends by itself: from its report on,
// the end's console writes wait about a second in all, and on a terminal
// (interactive, so the key prompt is due) a prompt that could not be
// written is not waited on.
TEST(StuckConsole, AFailingRunEndsByItselfOnAConsoleThatNeverDrains) {
  std::vector<Scenario> table;
  for (const Console console :
       {Console::kFullPipe, Console::kPipeWithRoom, Console::kSuspendedTerminal}) {
    table.emplace_back(console, Point::kReport, /*sig=*/0);
  }
  signal_and_check(table);
}

// The run leaves SIGALRM as it found it until its console needs the
// alarm: an alarm set by the caller before the run (a time limit of its
// own) still ends a run that waits, here on a MIRZEL.CFG that is a FIFO.
TEST(StuckConsole, ACallersAlarmStillEndsTheRun) {
  TempDir dir;
  dir.make_fifo("MIRZEL.CFG");
  BinaryOptions o;
  o.dir = dir.path();
  o.alarm_seconds = 1;
  o.timeout_ms = 8000;
  const BinaryResult r = run_binary(o);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.signal, SIGALRM) << "status " << r.status;
}

}  // namespace
}  // namespace mirzel::testing
