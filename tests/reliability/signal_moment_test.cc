// Runs whose console never drains, each sent one interrupt signal at a
// random moment around its console writes: standard output a pipe with a
// random room (nothing, or part of the banner's and the echoes' bytes) or a
// terminal whose output is suspended, and before each console write a
// random pause that the run cannot see (tests/support/console_stall.cc),
// as a loaded machine gives one, so that a signal lands now before a write,
// now within one, now between two. Every run ends by its signal within
// 3 s, and its bulletin is the start of the whole one, cut at a line's end.
// A short table in the quick suite; thousands of runs in the slow one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/binary_run.h"

namespace mirzel::testing {
namespace {

constexpr char kBulletin[] = "B1.TXT";
constexpr int kNetworks = 10;
// Runs waiting at once: each waits about one console deadline.
constexpr std::size_t kInFlight = 24;
// The longest pause before a console write, and the latest moment of the
// signal after the start (microseconds): the writes of a run spread over
// a few milliseconds.
constexpr int kPauseUs = 1000;
constexpr int kLatestSignalUs = 12000;

// Ten networks, each with a log of one long line, so that the echoes hold
// about two kilobytes in all.
std::string log_line(int n) {
  return std::string(150 + n, 'x') + " Mail run complete Mon Mar 14 02:15:0" +
         std::to_string(n % 10) + " 1994";
}

void lay_out(const TempDir& d) {
  std::vector<NetRecord> nets;
  for (int n = 0; n < kNetworks; ++n) {
    const std::string log = "N" + std::to_string(n) + ".LOG";
    nets.push_back({"Net " + std::to_string(n), log, "P"});
    d.write(log, log_line(n) + kCRLF);
  }
  d.write("MIRZEL.CFG", config_bytes("Top", "Bottom", "I", kBulletin, "", nets));
}

struct Run {
  std::string label;
  int signal = 0;
  std::unique_ptr<TempDir> dir;
  std::unique_ptr<BinaryProcess> pipe_run;
  std::unique_ptr<PtyRun> tty_run;
  long signal_at = 0;
  long signalled_at = 0;
  int pid() const { return pipe_run ? pipe_run->pid() : tty_run->pid(); }
};

// Run `i`, its choices drawn from `random`.
std::unique_ptr<Run> start_run(int i, std::mt19937& random) {
  auto run = std::make_unique<Run>();
  const bool terminal = random() % 4 == 0;
  const std::size_t room = random() % 3 == 0 ? 0 : random() % 1800;
  run->signal = std::array{SIGTERM, SIGINT, SIGHUP}[random() % 3];
  const unsigned seed = static_cast<unsigned>(random());
  run->label = "run " + std::to_string(i) + " (" +
               (terminal ? std::string("suspended tty") : "pipe, room " + std::to_string(room)) +
               ", signal " + std::to_string(run->signal) + ", stall seed " + std::to_string(seed) +
               ")";
  run->dir = std::make_unique<TempDir>();
  lay_out(*run->dir);
  const std::vector<std::string> env = stalling(
      {"MIRZEL_STALL_US=" + std::to_string(kPauseUs), "MIRZEL_STALL_SEED=" + std::to_string(seed)});
  const long delay_ms = static_cast<long>(random() % kLatestSignalUs) / 1000;
  if (terminal) {
    run->tty_run = std::make_unique<PtyRun>(run->dir->path(), false, false, "", true, env);
  } else {
    BinaryOptions o;
    o.dir = run->dir->path();
    o.timeout_ms = 10000;
    o.stdout_pipe_full = true;
    o.stdout_pipe_room = room;
    o.env = env;
    run->pipe_run = std::make_unique<BinaryProcess>(o);
  }
  run->signal_at = now_ms() + delay_ms;
  return run;
}

bool ended(int pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid;
}

// What is wrong with the ended run `r` (empty when nothing is), whose
// bulletin, run through, is `whole`.
std::string fault_of(Run& r, long ended_at, const std::string& whole) {
  const BinaryResult result = r.pipe_run ? r.pipe_run->finish() : r.tty_run->finish(1000);
  if (result.signal != r.signal) {
    return "ended by signal " + std::to_string(result.signal) + ", status " +
           std::to_string(result.status);
  }
  if (ended_at - r.signalled_at > 3000) {
    return "ended " + std::to_string(ended_at - r.signalled_at) + " ms after the signal";
  }
  if (r.dir->exists(kBulletin)) {
    const std::string cut = r.dir->read(kBulletin);
    if (!starts_with(whole, cut)) return "a bulletin that is not the start of the whole one";
    if (!cut.empty() && !ends_with(cut, kCRLF)) return "a bulletin cut within a line";
  }
  return "";
}

// `runs` runs, `kInFlight` at a time; the faults met, one line each.
std::vector<std::string> run_many(int runs, unsigned seed) {
  TempDir reference;
  lay_out(reference);
  BinaryOptions o;
  o.dir = reference.path();
  o.stdout_path = "/dev/null";
  const BinaryResult free_run = run_binary(o);
  if (free_run.status != 0)
    return {"the run without a stuck console ended with " + std::to_string(free_run.status)};
  const std::string whole = reference.read(kBulletin);

  std::mt19937 random(seed);
  std::vector<std::unique_ptr<Run>> going;
  std::vector<std::string> faults;
  int started = 0;
  while (started < runs || !going.empty()) {
    while (started < runs && going.size() < kInFlight)
      going.push_back(start_run(started++, random));
    for (std::size_t k = 0; k < going.size();) {
      Run& r = *going[k];
      const long now = now_ms();
      if (r.signalled_at == 0 && now >= r.signal_at) {
        kill(r.pid(), r.signal);
        r.signalled_at = now;
      }
      const bool over = r.signalled_at != 0 && ended(r.pid());
      if (!over && !(r.signalled_at != 0 && now - r.signalled_at > 6000)) {
        ++k;
        continue;
      }
      const std::string fault =
          over ? fault_of(r, now, whole) : "still running 6 s after the signal";
      if (!fault.empty()) faults.push_back(r.label + ": " + fault);
      going.erase(going.begin() + static_cast<std::ptrdiff_t>(k));
    }
    usleep(200);
  }
  return faults;
}

std::string listed(const std::vector<std::string>& faults) {
  std::string out;
  for (std::size_t i = 0; i < faults.size() && i < 20; ++i) out += faults[i] + "\n";
  return out;
}

TEST(SignalMoment, EveryRunEndsByItsSignal) {
  const std::vector<std::string> faults = run_many(48, 1);
  EXPECT_TRUE(faults.empty()) << faults.size() << " runs went wrong:\n" << listed(faults);
}

TEST(SignalMomentSlow, TwoThousandRunsEndByTheirSignal) {
  const std::vector<std::string> faults = run_many(2000, 2);
  EXPECT_TRUE(faults.empty()) << faults.size() << " runs went wrong:\n" << listed(faults);
}

}  // namespace
}  // namespace mirzel::testing
