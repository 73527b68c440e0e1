// The real host's interrupt watch and the end of the process: the signal
// handlers, their set-up and their restoring.
#include "host/posix_host.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "host/posix_shared.h"
#include "os/standard_descriptors.h"

namespace mirzel {
namespace {

// The last termination request, set by the handler: it ends a key prompt.
std::atomic<int> g_stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void on_interrupt_signal(int signal) {
  // When several come before one check, the first is the one acted on.
  int none = 0;
  posix::pending_signal.compare_exchange_strong(none, signal);
  if (signal != SIGINT) g_stop_signal.store(signal);
  posix::alarm_after_interrupt_signal();
}

}  // namespace

namespace posix {

// The asynchronous global the handler sets (see posix_shared.h).
std::atomic<int> pending_signal{0};

int stop_signal() { return g_stop_signal.load(); }

bool in_foreground(int fd) { return ::tcgetpgrp(fd) == ::getpgrp(); }

}  // namespace posix

PosixHost::PosixHost() { watch_request_flag(&posix::pending_signal); }

PosixHost::~PosixHost() = default;

int PosixHost::arm() {
  if (const int error = fill_standard_descriptors(); error != 0) return error;
  posix::pending_signal.store(0);
  g_stop_signal.store(0);
  // Each disposition is set and the old one read in the same call. The
  // signals wait meanwhile, so that one left ignored never reaches the
  // handler in the moment before it is put back.
  sigset_t watched_set, before;
  sigemptyset(&watched_set);
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&watched_set, sig);
  if (::sigprocmask(SIG_BLOCK, &watched_set, &before) != 0) return errno;
  arm_console();
  int error = 0;
  for (Saved& s : saved_) {
    struct sigaction act {};
    sigemptyset(&act.sa_mask);
    const bool watched = s.signal == SIGINT || s.signal == SIGTERM || s.signal == SIGHUP;
    act.sa_handler = watched ? on_interrupt_signal : SIG_IGN;
    // No SA_RESTART: a signal must end an open or read that would wait for
    // ever (a FIFO with no writer), so that the run can stop.
    act.sa_flags = 0;
    struct sigaction old {};
    if (::sigaction(s.signal, &act, &old) != 0) {
      error = errno;
      break;
    }
    if (old.sa_handler == SIG_IGN) {
      // A signal the caller left ignored (nohup, a background job) stays
      // so; ignoring it drops one that came meanwhile.
      if (watched && ::sigaction(s.signal, &old, nullptr) != 0) {
        error = errno;
        break;
      }
      continue;
    }
    s.action = old;
    s.changed = true;
  }
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  return error;
}

int PosixHost::take_interrupt() {
  if (!posix::interrupt_pending()) return 0;
  // A termination request taken here has been acted on; only one that
  // comes later ends the key prompt.
  g_stop_signal.store(0);
  return posix::pending_signal.exchange(0);
}

void PosixHost::restore() {
  // Blocked first: a signal that comes once the run has ended stays
  // pending until the process exits, and does not end a finished run.
  sigset_t block;
  sigemptyset(&block);
  sigaddset(&block, SIGINT);
  sigaddset(&block, SIGTERM);
  sigaddset(&block, SIGHUP);
  ::sigprocmask(SIG_BLOCK, &block, nullptr);
  for (Saved& s : saved_) {
    if (!s.changed) continue;
    ::sigaction(s.signal, &s.action, nullptr);
    s.changed = false;
  }
  give_back_alarm();
}

void PosixHost::raise_signal(int signal) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(signal, &dfl, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signal);
}

}  // namespace mirzel
