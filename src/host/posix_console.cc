// The real host's console: the screen clear, console writes (bounded by a
// deadline once a run is asked to stop or is ending), the echo of file
// lines, and the key prompt.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "host/console_text.h"
#include "host/posix_host.h"
#include "host/posix_shared.h"
#include "os/descriptor.h"
#include "os/write_all.h"

namespace mirzel {
namespace {

using posix::in_foreground;
using posix::interrupt_pending;

// From arm() until console writes are bounded: an interrupt signal arms
// the alarm. A signal that comes between the look at the interrupt flag
// and the write(2) that the look let begin is handled before the write
// starts, and the write then waits on a console that never drains with
// nothing left to end it; the alarm does. Read by the signal handlers.
std::atomic<bool> g_alarm_on_signal{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// When that alarm comes after the signal, and again after that while the
// request waits and the console is not bounded (in case the write began
// only after an alarm). In whole seconds, since alarm(2) is what a signal
// handler may call; a write that the signal itself cut short never waits
// for it.
constexpr unsigned kSignalAlarmSeconds = 1;

// SIGALRM is caught only once the console needs its alarm (a signal came,
// or a bounded write waits): until then a run leaves it as it found it, so
// that an alarm its caller set before starting it still ends it. The
// disposition it had is kept for the end of the run.
std::atomic<bool> g_alarm_caught{false};
struct sigaction g_alarm_before {};

// Whether an alarm may still come: set before one is armed and cleared
// before one is disarmed, so that a handler arming one in between leaves
// it set. While it is clear there is nothing to disarm.
std::atomic<bool> g_alarm_armed{false};

// The alarm cuts a blocked console write short; it has nothing else to do
// but come again, as above.
extern "C" void on_console_alarm(int) {
  if (g_alarm_on_signal.load() && interrupt_pending()) {
    g_alarm_armed.store(true);
    ::alarm(kSignalAlarmSeconds);
  }
}

// Safe in a signal handler: sigaction(2) is.
void catch_console_alarm() noexcept {
  if (g_alarm_caught.exchange(true)) return;
  // No SA_RESTART: the alarm is there to end a write that waits.
  struct sigaction act {};
  sigemptyset(&act.sa_mask);
  act.sa_handler = on_console_alarm;
  ::sigaction(SIGALRM, &act, &g_alarm_before);
}

// The time all console writes of a run that is asked to stop or is ending
// may spend waiting on a console that does not drain.
constexpr long long kConsoleWaitUs = 1000 * 1000;
// Once that is spent, what each further write may still wait: enough for
// a console that takes the bytes at once, as one that drains does.
constexpr long long kConsoleSliceUs = 20 * 1000;

long long monotonic_us() {
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000000LL + now.tv_nsec / 1000;
}

// How long a console write may still wait: `us`, and then every few
// milliseconds again, so that an alarm that comes just before the write
// starts to wait cannot leave it waiting for good.
void arm_console_alarm(long long us) {
  catch_console_alarm();
  if (us < 1) us = 1;
  struct itimerval alarm {};
  alarm.it_value.tv_sec = static_cast<time_t>(us / 1000000);
  alarm.it_value.tv_usec = static_cast<suseconds_t>(us % 1000000);
  alarm.it_interval.tv_usec = 10 * 1000;
  g_alarm_armed.store(true);
  ::setitimer(ITIMER_REAL, &alarm, nullptr);
}

void disarm_console_alarm() {
  struct itimerval off {};
  g_alarm_armed.store(false);
  ::setitimer(ITIMER_REAL, &off, nullptr);
}

void pause_briefly() {
  struct timespec moment {
    0, 200 * 1000 * 1000
  };
  while (::nanosleep(&moment, &moment) != 0 && errno == EINTR) {
  }
}

}  // namespace

void PosixHost::clear_screen() {
  static constexpr std::string_view kClear = "\x1b[H\x1b[2J";
  if (::isatty(STDOUT_FILENO)) {
    write_all(STDOUT_FILENO, kClear, interrupt_pending);
    return;
  }
  const Descriptor tty(::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC));
  if (tty.valid() && in_foreground(tty.get())) write_all(tty.get(), kClear, interrupt_pending);
}

int PosixHost::console_write(const char* data, std::size_t n) {
  std::size_t taken = 0;
  // A signal asking the run to stop bounds every console write from then
  // on, the one it cut short included: the signal has come and gone, and
  // nothing else would end a wait on a console that never drains. One that
  // comes after this look, before the write begins, is met by the alarm it
  // armed, which cuts the write short in its place.
  if (!bounded_ && interrupt_pending()) bound_console();
  if (!bounded_) {
    const Written w = write_all(STDOUT_FILENO, std::string_view(data, n), interrupt_pending);
    if (w.error != EINTR) return w.error;
    taken = w.taken;
    bound_console();
  }
  // Only the time a write waits counts: one that the console takes at once
  // costs nothing, and what the run does between writes (the wait for the
  // prompt's key) is no wait of the console's.
  bool sliced = false;
  while (taken < n) {
    long long allowed = wait_left_us_;
    if (allowed <= 0) {
      if (sliced) return ETIME;
      sliced = true;
      allowed = kConsoleSliceUs;
    }
    arm_console_alarm(allowed);
    const long long start = monotonic_us();
    const ssize_t r = ::write(STDOUT_FILENO, data + taken, n - taken);
    const int error = errno;
    disarm_console_alarm();
    wait_left_us_ -= monotonic_us() - start;
    if (r < 0) {
      // The alarm, or a signal asking to end a run that is ending already.
      if (error == EINTR) continue;
      return error;
    }
    taken += static_cast<std::size_t>(r);
  }
  return 0;
}

int PosixHost::write_console(std::string_view bytes) {
  return console_write(bytes.data(), bytes.size());
}

void PosixHost::bound_console() {
  if (bounded_) return;
  bounded_ = true;
  wait_left_us_ = kConsoleWaitUs;
  // From here on each write arms the alarm it needs; one that a signal
  // armed before is not wanted any more.
  g_alarm_on_signal.store(false);
  if (g_alarm_caught.load()) disarm_console_alarm();
}

void PosixHost::arm_console() {
  bounded_ = false;
  g_alarm_on_signal.store(true);
}

void PosixHost::give_back_alarm() {
  g_alarm_on_signal.store(false);
  if (!g_alarm_caught.load()) return;
  // Disarmed first: an alarm that came before is handled by the time the
  // call returns, and none comes after the disposition is given back. The
  // interrupt signals are held by now, and the alarm's handler arms no
  // other once g_alarm_on_signal is clear, so one still off stays off.
  if (g_alarm_armed.load()) disarm_console_alarm();
  ::sigaction(SIGALRM, &g_alarm_before, nullptr);
  g_alarm_caught.store(false);
}

namespace posix {

void alarm_after_interrupt_signal() noexcept {
  if (!g_alarm_on_signal.load()) return;
  catch_console_alarm();
  g_alarm_armed.store(true);
  ::alarm(kSignalAlarmSeconds);
}

}  // namespace posix

int PosixHost::write_console_echo(std::string_view text) {
  if (stdout_terminal_ < 0) stdout_terminal_ = ::isatty(STDOUT_FILENO) ? 1 : 0;
  if (stdout_terminal_ == 0) return write_console_line(text);
  // On a terminal every control byte is spelled out; the spelling goes
  // out in pieces of a buffer's size.
  char out[1024];
  std::size_t used = 0;
  for (const char c : text) {
    if (used > sizeof out - kMaxSpelling) {
      if (const int error = console_write(out, used); error != 0) return error;
      used = 0;
    }
    used += spell_byte(static_cast<unsigned char>(c), out + used);
  }
  out[used++] = '\r';
  out[used++] = '\n';
  return console_write(out, used);
}

int PosixHost::write_console_line(std::string_view text) {
  static constexpr char kLineEnd[] = "\r\n";
  const std::size_t total = text.size() + 2;
  std::size_t done = 0;
  if (!bounded_ && !interrupt_pending()) {
    struct iovec parts[2] = {{const_cast<char*>(text.data()), text.size()},
                             {const_cast<char*>(kLineEnd), 2}};
    const ssize_t r = ::writev(STDOUT_FILENO, parts, 2);
    if (r < 0 && errno != EINTR) return errno;
    if (r > 0) done = static_cast<std::size_t>(r);
    if (done == total) return 0;
  }
  // The rest, after a writev that a pipe took part of or a signal cut
  // short (after some bytes or before the first): console_write sees an
  // interrupt that came meanwhile and bounds what is left.
  if (done < text.size()) {
    if (const int error = console_write(text.data() + done, text.size() - done); error != 0) {
      return error;
    }
    return console_write(kLineEnd, 2);
  }
  return console_write(kLineEnd + (done - text.size()), total - done);
}

// A job in the background cannot take a key press, so it is asked nothing.
bool PosixHost::console_interactive() {
  return ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO) && in_foreground(STDIN_FILENO);
}

void PosixHost::discard_typeahead() {
  if (::isatty(STDIN_FILENO) && in_foreground(STDIN_FILENO)) ::tcflush(STDIN_FILENO, TCIFLUSH);
}

void PosixHost::wait_key() {
  pause_briefly();
  struct termios before {};
  if (::tcgetattr(STDIN_FILENO, &before) != 0) return;
  ::tcflush(STDIN_FILENO, TCIFLUSH);
  struct termios raw = before;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // TCSANOW, not TCSAFLUSH: the change must not wait for output a
  // suspended terminal never sends; typed-ahead input was dropped above.
  ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);

  // Wait with the termination signals blocked except inside ppoll, so a
  // SIGTERM or SIGHUP that arrives between the test and the wait is not
  // slept through. An interrupt request does not answer the prompt.
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGTERM);
  sigaddset(&block, SIGHUP);
  sigaddset(&block, SIGINT);
  ::sigprocmask(SIG_BLOCK, &block, &old);
  for (;;) {
    if (posix::stop_signal() != 0) break;
    struct pollfd in {
      STDIN_FILENO, POLLIN, 0
    };
    const int r = ::ppoll(&in, 1, nullptr, &old);
    if (r < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (in.revents & POLLIN) {
      char key[16];
      if (::read(STDIN_FILENO, key, 1) <= 0) break;
      // A key such as an arrow sends several bytes; take the rest with it.
      struct pollfd more {
        STDIN_FILENO, POLLIN, 0
      };
      while (::poll(&more, 1, 20) > 0 && (more.revents & POLLIN)) {
        if (::read(STDIN_FILENO, key, sizeof key) <= 0) break;
      }
      break;
    }
    if (in.revents & (POLLHUP | POLLERR | POLLNVAL)) break;
  }
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
  ::tcflush(STDIN_FILENO, TCIFLUSH);
  ::tcsetattr(STDIN_FILENO, TCSANOW, &before);
}

}  // namespace mirzel
