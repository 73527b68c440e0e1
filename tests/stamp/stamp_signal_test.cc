// mirzel-stamp against signals and readers: killed at random moments of
// its life, thousands of times, it never leaves half a stamp and never a
// trail of temporary names in the directory mirzel@.path watches; runs
// that read the stamp while it is replaced always see a whole line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "stamp/replace_file.h"
#include "support/binary_run.h"
#include "support/tool_run.h"

extern char** environ;

namespace mirzel::testing {
namespace {

long now_us() {
  struct timespec ts {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000000L + ts.tv_nsec / 1000;
}

// mirzel-stamp started with `args`, in UTC, in a process group of its own
// (so that the child it names the stamp with can be told); its pid, or -1.
pid_t spawn_stamp(const std::vector<std::string>& args) {
  std::vector<std::string> argv{stamp_binary()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> words;
  for (std::string& a : argv) words.push_back(a.data());
  words.push_back(nullptr);
  char tz[] = "TZ=UTC";
  char* env[] = {tz, nullptr};
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  const int error = posix_spawn(&pid, words[0], nullptr, &attributes, words.data(), env);
  posix_spawnattr_destroy(&attributes);
  return error == 0 ? pid : -1;
}

// Waits (5 s at most) for what is left of the process group `group`: the
// child that names a killed stamp ends what it began, and is this
// process's once the stamp is gone (this process is a subreaper).
void reap_group(pid_t group) {
  for (const long deadline = now_us() + 5000000; now_us() < deadline;) {
    int status = 0;
    const pid_t left = waitpid(-group, &status, WNOHANG);
    if (left < 0) return;  // none left
    if (left == 0) usleep(100);
  }
}

// What a worker saw.
struct Tally {
  int killed = 0;     // ended by the signal
  int finished = 0;   // done before it came
  int leftovers = 0;  // kills that left the temporary name (a new file each)
  std::string fault;  // the first thing that was wrong
};

// The names of `dir` that belong to the stamp `base`.
std::vector<std::string> names_of(const TempDir& dir, const std::string& base) {
  std::vector<std::string> mine;
  for (const std::string& n : dir.list()) {
    if (n.find(base) != std::string::npos) mine.push_back(n);
  }
  return mine;
}

// How long a stamp lives unkilled while `workers` stamp at once, as they
// will under the kills: the median of a few each, in us.
long lifetime_us(const TempDir& dir, int workers) {
  std::vector<long> lives;
  std::mutex lock;
  std::vector<std::thread> threads;
  for (int w = 0; w < workers; ++w) {
    threads.emplace_back([&, w] {
      const std::string log = dir.at("probe" + std::to_string(w) + ".stamp");
      for (int i = 0; i < 15; ++i) {
        const long start = now_us();
        const pid_t pid = spawn_stamp({log, "probe", std::to_string(i)});
        int status = 0;
        if (pid > 0) waitpid(pid, &status, 0);
        const std::lock_guard<std::mutex> hold(lock);
        lives.push_back(now_us() - start);
      }
      unlink(log.c_str());
    });
  }
  for (std::thread& t : threads) t.join();
  std::sort(lives.begin(), lives.end());
  return lives[lives.size() / 2];
}

// Stamps `base` in `dir` `times` times, each one sent `sig` at a moment
// drawn evenly from its whole life (and a little past it), and checks
// after each that the stamp is one whole line of an earlier stamp and
// that no name but its own, and for SIGKILL the one temporary name, is
// there.
Tally kill_at_random(const TempDir& dir, const std::string& base, int sig, int times, long life_us,
                     unsigned seed) {
  Tally tally;
  std::mt19937 random(seed);
  std::uniform_int_distribution<long> moment(0, life_us * 13 / 10);
  const std::string log = dir.at(base);
  const std::string temp = temporary_name(base);
  const std::regex whole(
      "run ([0-9]+) (Sun|Mon|Tue|Wed|Thu|Fri|Sat) [A-Z][a-z]{2} [ 1-3][0-9] "
      "[0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}\r\n");
  ino_t left_inode = 0;
  for (int i = 1; i <= times && tally.fault.empty(); ++i) {
    const long start = now_us();
    const pid_t pid = spawn_stamp({log, "run", std::to_string(i)});
    if (pid < 0) {
      tally.fault = "cannot start mirzel-stamp";
      break;
    }
    const long at = start + moment(random);
    while (now_us() < at) {
    }
    kill(pid, sig);
    int status = 0;
    waitpid(pid, &status, 0);
    reap_group(pid);
    if (WIFSIGNALED(status) && WTERMSIG(status) == sig) {
      ++tally.killed;
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
      ++tally.finished;
    } else {
      tally.fault = "stamp " + std::to_string(i) + " ended with status " + std::to_string(status);
    }
    const std::string bytes = dir.read(base);
    std::smatch m;
    if (!std::regex_match(bytes, m, whole) || std::stoi(m[1]) > i) {
      tally.fault = "after stamp " + std::to_string(i) + " the stamp holds '" + bytes + "'";
    }
    for (const std::string& name : names_of(dir, base)) {
      struct stat st {};
      if (name == temp && sig == SIGKILL && lstat(dir.at(temp).c_str(), &st) == 0) {
        // It stays until a later stamp gets as far as naming its file.
        if (st.st_ino != left_inode) ++tally.leftovers;
        left_inode = st.st_ino;
      } else if (name != base) {
        tally.fault = "after stamp " + std::to_string(i) + " the name " + name + " is left";
      }
    }
  }
  return tally;
}

// Four workers, each its own stamp in one directory, share the kills.
void kill_many(int sig, int times) {
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  TempDir dir;
  constexpr int kWorkers = 4;
  std::vector<std::string> bases;
  for (int w = 0; w < kWorkers; ++w) {
    bases.push_back("net" + std::to_string(w) + ".log");
    ASSERT_EQ(run_command({stamp_binary(), dir.at(bases[w]), "run", "0"}).status, 0);
  }
  const long life = lifetime_us(dir, kWorkers);
  std::vector<Tally> tallies(kWorkers);
  std::vector<std::thread> threads;
  for (int w = 0; w < kWorkers; ++w) {
    threads.emplace_back([&, w] {
      tallies[w] = kill_at_random(dir, bases[w], sig, times / kWorkers, life, 1234u + w);
    });
  }
  for (std::thread& t : threads) t.join();
  Tally sum;
  for (int w = 0; w < kWorkers; ++w) {
    EXPECT_EQ(tallies[w].fault, "") << bases[w];
    sum.killed += tallies[w].killed;
    sum.finished += tallies[w].finished;
    sum.leftovers += tallies[w].leftovers;
  }
  std::printf(
      "%s x%d: a stamp lives %ld us unkilled; %d killed, %d done first, %d left the "
      "temporary name\n",
      strsignal(sig), times, life, sum.killed, sum.finished, sum.leftovers);
  // The moments are spread over the whole life: most stamps are cut short,
  // and some got to the end first.
  EXPECT_GE(sum.killed, times / 3);
  EXPECT_GE(sum.finished, times / 100);
  // Where the file system has unnamed files, a stamp has no name to leave
  // until its naming child takes one, and that child is never cut short.
  const int unnamed = open(dir.path().c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (unnamed >= 0) {
    close(unnamed);
    EXPECT_EQ(sum.leftovers, 0);
  }
  // The next stamp of each name takes away what SIGKILL left.
  for (const std::string& base : bases) {
    ASSERT_EQ(run_command({stamp_binary(), dir.at(base), "final"}).status, 0);
  }
  EXPECT_EQ(dir.list(), bases);
}

// SIGKILL cannot be held, but the child that names the stamp ends what it
// began: the one fixed temporary name shows at most while that child
// finishes (or, without unnamed files, where the kill came between the
// making and the rename), never more than one per stamp, and the next
// stamp removes it.
TEST(StampSignals, TwoThousandKillsLeaveNoTrailAndNoHalfStamp) { kill_many(SIGKILL, 2000); }

// SIGTERM, SIGINT and SIGHUP end a stamp before it has a name, or wait
// until it has its own: no temporary name is ever seen.
TEST(StampSignals, TerminationSignalsLeaveNoName) {
  kill_many(SIGTERM, 300);
  kill_many(SIGINT, 100);
  kill_many(SIGHUP, 100);
}

// Runs read the log while stamps replace it in a loop: every run ends
// normally and cuts a whole date. A stamp written in place would show an
// empty or cut log to some of them.
TEST(StampSignals, ARunNeverSeesAHalfWrittenStamp) {
  TempDir dir;
  dir.write("MIRZEL.CFG", config_bytes("", "", "I", "NETSTAT.TXT", "", {{"Net", "LOG.TXT", "P"}}));
  ASSERT_EQ(run_command({stamp_binary(), "LOG.TXT"}, in_dir(dir.path())).status, 0);
  const std::string loop = "i=0; while [ $i -lt 400 ]; do '" + stamp_binary() +
                           "' LOG.TXT Mail run $i || exit 1; i=$((i+1)); done";
  std::atomic<bool> stamping{true};
  CommandResult stamper;
  std::thread thread([&] {
    CommandOptions o = in_dir(dir.path());
    o.env = {"TZ=UTC"};
    o.timeout_ms = 60000;
    stamper = run_command({"sh", "-c", loop}, o);
    stamping = false;
  });
  const std::regex date(
      "Mail run( [0-9]+| complete) (Sun|Mon|Tue|Wed|Thu|Fri|Sat) [A-Z][a-z]{2} [ 1-3][0-9] "
      "[0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}");
  int runs = 0;
  while (stamping && runs < 2000) {
    const CommandResult r = run_command({binary_path()}, in_dir(dir.path()));
    ++runs;
    ASSERT_EQ(r.status, 0) << "run " << runs << ": " << r.out;
    const std::string echo = r.out.substr(banner_bytes().size());
    ASSERT_TRUE(std::regex_match(echo.substr(0, echo.size() - 2), date)) << echo;
  }
  thread.join();
  EXPECT_EQ(stamper.status, 0) << stamper.err;
  EXPECT_GE(runs, 5) << "too few runs overlapped the stamps to show anything";
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"LOG.TXT", "MIRZEL.CFG", "NETSTAT.TXT"}));
}

}  // namespace
}  // namespace mirzel::testing
