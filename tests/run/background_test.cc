// The real program as a background job of a terminal: it must end as it
// would anywhere else, never be stopped by the kernel for touching the
// terminal it does not own (flushing keys, asking for one, clearing it).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "support/binary_run.h"

namespace mirzel::testing {
namespace {

// What the job-control shell stand-in reports by its exit status.
constexpr int kStopped = 90;    // the job was stopped instead of ending
constexpr int kExitBase = 100;  // the job exited with status (this - 100)

// A session on a fresh pseudo-terminal whose leader stays in the
// foreground and runs mirzel in `dir` in a process group of its own, so
// the program is a background job of its controlling terminal. When
// `fifo` is set, the leader waits for the program to block in that FIFO's
// open, sends SIGTERM, then feeds the FIFO one line. Returns the leader's
// exit status: the job's signal, kExitBase + its status, or kStopped.
// With `redirect`, the job's input is /dev/null and its output OUT.LOG.
struct Job {
  std::string fifo;
  bool tostop = false;
  bool redirect = false;
};

int run_in_background(const std::string& dir, const Job& how) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
  const std::string slave_name = ptsname(master);
  const pid_t leader = fork();
  if (leader < 0) return -1;
  if (leader == 0) {
    alarm(30);  // the leader never outlives a hung test
    setsid();
    const int tty = open(slave_name.c_str(), O_RDWR);
    if (tty < 0) _exit(2);
    if (how.tostop) {
      struct termios t {};
      tcgetattr(tty, &t);
      t.c_lflag |= TOSTOP;
      tcsetattr(tty, TCSANOW, &t);
    }
    const pid_t job = fork();
    if (job == 0) {
      setpgid(0, 0);
      if (chdir(dir.c_str()) != 0) _exit(3);
      const int in = how.redirect ? open("/dev/null", O_RDONLY) : tty;
      const int out = how.redirect ? open("OUT.LOG", O_WRONLY | O_CREAT | O_TRUNC, 0644) : tty;
      if (in < 0 || out < 0) _exit(3);
      dup2(in, 0);
      dup2(out, 1);
      dup2(tty, 2);
      signal(SIGTERM, SIG_DFL);
      execl(binary_path().c_str(), binary_path().c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    if (!how.fifo.empty()) {
      if (!wait_sleeping(job)) _exit(4);
      // The signal ends the open that waits for a writer.
      kill(job, SIGTERM);
    }
    int status = 0;
    if (waitpid(job, &status, WUNTRACED) != job) _exit(5);
    if (WIFSTOPPED(status)) {
      kill(job, SIGKILL);
      waitpid(job, &status, 0);
      _exit(kStopped);
    }
    if (WIFSIGNALED(status)) _exit(WTERMSIG(status));
    _exit(kExitBase + WEXITSTATUS(status));
  }
  // Keep the terminal's output drained while the session runs.
  int status = 0;
  for (int rounds = 0; rounds < 4000; ++rounds) {
    char buf[512];
    while (read(master, buf, sizeof buf) > 0) {
    }
    if (waitpid(leader, &status, WNOHANG) == leader) break;
    fcntl(master, F_SETFL, O_NONBLOCK);
    usleep(5000);
  }
  if (waitpid(leader, &status, WNOHANG) == 0) {
    kill(leader, SIGKILL);
    waitpid(leader, &status, 0);
  }
  close(master);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Background, FailureEndsWithoutAskingForAKey) {
  TempDir dir;  // no MIRZEL.CFG
  EXPECT_EQ(run_in_background(dir.path(), {}), kExitBase + 1);
}

TEST(Background, TerminationRequestEndsTheRun) {
  TempDir dir;
  dir.write("MIRZEL.CFG",
            config_bytes("Top", "Bottom", "I", "NETSTAT.TXT", "", {{"One", "LOGS/ONE.LOG", "R"}}));
  mkdir(dir.at("LOGS").c_str(), 0700);
  dir.make_fifo("LOGS/ONE.LOG");
  EXPECT_EQ(run_in_background(dir.path(), {dir.at("LOGS/ONE.LOG"), false, false}), SIGTERM);
  EXPECT_EQ(dir.read("NETSTAT.TXT").substr(0, 5), "Top\r\n");
}

TEST(Background, RedirectedRunIsNotStoppedByTheScreenClear) {
  // With TOSTOP a background job that writes to its terminal is stopped;
  // the output goes to a file here, so only the screen clear could.
  TempDir dir;
  dir.write("MIRZEL.CFG", config_bytes("", "", "I", "NETSTAT.TXT", "", {}));
  EXPECT_EQ(run_in_background(dir.path(), {"", true, true}), kExitBase + 0);
  EXPECT_EQ(dir.read("OUT.LOG").substr(0, 4), "\r\n\r\n");
  EXPECT_TRUE(dir.exists("NETSTAT.TXT"));
}

}  // namespace
}  // namespace mirzel::testing
