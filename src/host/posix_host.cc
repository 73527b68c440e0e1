// Linux system calls for the console, the interrupt signals and files.
#include "host/posix_host.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "host/console_text.h"
#include "host/path_name.h"

namespace mirzel {
namespace {

// The asynchronous globals, set by the handler: the signal that asked
// for an interrupt first (taken by take_interrupt), and the last
// termination request, which ends a key prompt.
std::atomic<int> g_pending_signal{0};
std::atomic<int> g_stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void on_interrupt_signal(int signal) {
  // When several come before one check, the first is the one acted on.
  int none = 0;
  g_pending_signal.compare_exchange_strong(none, signal);
  if (signal != SIGINT) g_stop_signal.store(signal);
}

bool interrupt_pending() { return g_pending_signal.load(std::memory_order_relaxed) != 0; }

// The alarm only cuts a blocked console write short; it has nothing to do.
extern "C" void on_console_alarm(int) {}

// How long a console write may still wait: at most until the deadline,
// and then every few milliseconds again, so that an alarm that comes just
// before the write starts to wait cannot leave it waiting for good.
void arm_console_alarm(const struct timespec& deadline) {
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  long long us =
      (deadline.tv_sec - now.tv_sec) * 1000000LL + (deadline.tv_nsec - now.tv_nsec) / 1000;
  if (us < 1) us = 1;
  struct itimerval alarm {};
  alarm.it_value.tv_sec = static_cast<time_t>(us / 1000000);
  alarm.it_value.tv_usec = static_cast<suseconds_t>(us % 1000000);
  alarm.it_interval.tv_usec = 10 * 1000;
  ::setitimer(ITIMER_REAL, &alarm, nullptr);
}

void disarm_console_alarm() {
  struct itimerval off {};
  ::setitimer(ITIMER_REAL, &off, nullptr);
}

bool past(const struct timespec& deadline) {
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec > deadline.tv_sec ||
         (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec);
}

// Writes until everything is taken, the file refuses, or an interrupt
// request comes in the middle: then EINTR, with what was taken.
int write_all(int fd, const char* data, std::size_t n, std::size_t* taken) {
  std::size_t done = 0;
  int error = 0;
  while (done < n) {
    const ssize_t r = ::write(fd, data + done, n - done);
    if (r < 0) {
      if (errno == EINTR && !interrupt_pending()) continue;
      error = errno;
      break;
    }
    if (r == 0) break;
    done += static_cast<std::size_t>(r);
    if (done < n && interrupt_pending()) {
      error = EINTR;
      break;
    }
  }
  *taken = done;
  return error;
}

// open(2), restarted when a signal interrupted it unless an interrupt
// request is pending.
int open_file(const char* name, int flags, mode_t mode = 0) {
  for (;;) {
    const int fd = ::open(name, flags, mode);
    if (fd >= 0 || errno != EINTR || interrupt_pending()) return fd;
  }
}

// A path as the file system takes it: the program's own text when it has
// no backslash to turn into a slash, so most paths are not copied.
class NativeName {
 public:
  explicit NativeName(const std::string& path)
      : copied_(path.find('\\') != std::string::npos), path_(path) {
    if (copied_) copy_ = native_path(path);
  }
  const std::string& str() const { return copied_ ? copy_ : path_; }
  const char* c_str() const { return str().c_str(); }

 private:
  const bool copied_;
  const std::string& path_;
  std::string copy_;
};

// The directory part of a native path, "." when it has none.
std::string parent_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// An ENOENT on open means either the file or a directory before it is
// missing; the caller needs to tell the two apart, so a missing directory
// is reported as ENOTDIR.
int refine_missing(const std::string& path) {
  struct stat st {};
  const std::string parent = parent_of(path);
  if (::stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ENOTDIR;
  return ENOENT;
}

// Whether this process is in the foreground of the terminal on `fd`. A
// background job that flushes, reconfigures or reads its terminal is
// stopped by the kernel (SIGTTOU, SIGTTIN) and would never end.
bool in_foreground(int fd) { return ::tcgetpgrp(fd) == ::getpgrp(); }

void pause_briefly() {
  struct timespec moment {
    0, 200 * 1000 * 1000
  };
  while (::nanosleep(&moment, &moment) != 0 && errno == EINTR) {
  }
}

}  // namespace

PosixHost::~PosixHost() = default;

void PosixHost::clear_screen() {
  static constexpr char kClear[] = "\x1b[H\x1b[2J";
  std::size_t taken = 0;
  if (::isatty(STDOUT_FILENO)) {
    write_all(STDOUT_FILENO, kClear, sizeof kClear - 1, &taken);
    return;
  }
  const int tty = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return;
  if (in_foreground(tty)) write_all(tty, kClear, sizeof kClear - 1, &taken);
  ::close(tty);
}

int PosixHost::console_write(const char* data, std::size_t n) {
  std::size_t taken = 0;
  // A signal asking the run to stop bounds every console write from then
  // on, the one it cut short included: the signal has come and gone, and
  // nothing else would end a wait on a console that never drains.
  if (!bounded_ && interrupt_pending()) bound_console();
  if (!bounded_) {
    const int error = write_all(STDOUT_FILENO, data, n, &taken);
    if (error != EINTR) return error;
    bound_console();
  }
  while (taken < n) {
    if (past(deadline_)) return ETIME;
    arm_console_alarm(deadline_);
    const ssize_t r = ::write(STDOUT_FILENO, data + taken, n - taken);
    const int error = errno;
    disarm_console_alarm();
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
  ::clock_gettime(CLOCK_MONOTONIC, &deadline_);
  deadline_.tv_sec += 1;
  // No SA_RESTART: the alarm is there to end a write that waits.
  struct sigaction act {};
  sigemptyset(&act.sa_mask);
  act.sa_handler = on_console_alarm;
  alarm_.changed = ::sigaction(SIGALRM, &act, &alarm_.action) == 0;
}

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
  if (bounded_) {
    if (const int error = console_write(text.data(), text.size()); error != 0) return error;
    return console_write(kLineEnd, 2);
  }
  struct iovec parts[2] = {{const_cast<char*>(text.data()), text.size()},
                           {const_cast<char*>(kLineEnd), 2}};
  const std::size_t total = text.size() + 2;
  const ssize_t r = ::writev(STDOUT_FILENO, parts, 2);
  if (r < 0) {
    if (errno != EINTR || interrupt_pending()) return errno;
  } else if (static_cast<std::size_t>(r) == total) {
    return 0;
  }
  // Cut short (a pipe that took part of it, or a signal with nothing
  // pending): the rest goes out as plain writes.
  const std::size_t done = r < 0 ? 0 : static_cast<std::size_t>(r);
  std::size_t taken = 0;
  if (done < text.size()) {
    const int error = write_all(STDOUT_FILENO, text.data() + done, text.size() - done, &taken);
    if (error != 0) return error;
    return write_all(STDOUT_FILENO, kLineEnd, 2, &taken);
  }
  return write_all(STDOUT_FILENO, kLineEnd + (done - text.size()), total - done, &taken);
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
    if (g_stop_signal.load() != 0) break;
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

int PosixHost::arm() {
  // One look at the three standard descriptors: a closed one is POLLNVAL.
  struct pollfd standard[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  if (::poll(standard, 3, 0) < 0) return errno;
  for (int fd = 0; fd <= 2; ++fd) {
    if ((standard[fd].revents & POLLNVAL) == 0) continue;
    const int null_fd = ::open("/dev/null", O_RDWR);
    if (null_fd < 0) return errno;
    // The lower descriptors are open by now, so the open lands on fd;
    // move it there all the same should the system hand out another.
    if (null_fd != fd) {
      if (::dup2(null_fd, fd) < 0) return errno;
      ::close(null_fd);
    }
  }
  g_pending_signal.store(0);
  g_stop_signal.store(0);
  // Each disposition is set and the old one read in the same call. The
  // signals wait meanwhile, so that one left ignored never reaches the
  // handler in the moment before it is put back.
  sigset_t watched_set, before;
  sigemptyset(&watched_set);
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&watched_set, sig);
  if (::sigprocmask(SIG_BLOCK, &watched_set, &before) != 0) return errno;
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
  if (!interrupt_pending()) return 0;
  // A termination request taken here has been acted on; only one that
  // comes later ends the key prompt.
  g_stop_signal.store(0);
  return g_pending_signal.exchange(0);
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
  if (alarm_.changed) {
    disarm_console_alarm();
    ::sigaction(SIGALRM, &alarm_.action, nullptr);
    alarm_.changed = false;
  }
}

OpenResult PosixHost::open_read(const std::string& path, Sharing) {
  // Linux has no sharing modes: every open is deny-none already.
  const NativeName name(path);
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0) {
    return {errno == ENOENT ? refine_missing(name.str()) : errno, -1};
  }
  // A device would be read for ever (/dev/zero), would act on the open,
  // or would give a disk's raw sectors; it is refused as a directory is,
  // without being opened.
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return {EACCES, -1};
  const int fd = open_file(name.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return {errno == ENOENT ? refine_missing(name.str()) : errno, -1};
  return {0, fd};
}

OpenResult PosixHost::open_write(const std::string& path) {
  const NativeName name(path);
  constexpr int kWrite = O_WRONLY | O_NOCTTY | O_CLOEXEC;
  // A new file first: when that is refused because the name is taken, the
  // existing file is opened as it is, untruncated, so that the caller can
  // look at what it is before a byte of it goes.
  int fd = open_file(name.c_str(), kWrite | O_CREAT | O_EXCL, 0666);
  if (fd >= 0) return {0, fd, true};
  if (errno != EEXIST) return {errno, -1};
  fd = open_file(name.c_str(), kWrite);
  if (fd >= 0) return {0, fd, false};
  if (errno != ENOENT) return {errno, -1};
  // A symbolic link to nothing: the file is made where it points.
  fd = open_file(name.c_str(), kWrite | O_CREAT, 0666);
  if (fd >= 0) return {0, fd, true};
  return {errno, -1};
}

namespace {

FileIdentity identity_of(const struct stat& st) {
  FileKind kind = FileKind::kOther;
  if (S_ISREG(st.st_mode)) {
    kind = FileKind::kRegular;
  } else if (S_ISFIFO(st.st_mode)) {
    kind = FileKind::kFifo;
  } else if (S_ISDIR(st.st_mode)) {
    kind = FileKind::kDirectory;
  } else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
    kind = FileKind::kDevice;
  }
  return {0, kind, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace

FileIdentity PosixHost::identify(const std::string& path) {
  const NativeName name(path);
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0) return {errno, FileKind::kOther, 0, 0};
  return identity_of(st);
}

FileIdentity PosixHost::identify_open(Handle h) {
  struct stat st {};
  if (::fstat(h, &st) != 0) return {errno, FileKind::kOther, 0, 0};
  return identity_of(st);
}

int PosixHost::truncate(Handle h) {
  for (;;) {
    if (::ftruncate(h, 0) == 0) return 0;
    if (errno != EINTR || interrupt_pending()) return errno;
  }
}

IoResult PosixHost::read_block(Handle h, char* buffer, std::size_t max) {
  for (;;) {
    const ssize_t r = ::read(h, buffer, max);
    if (r >= 0) return {0, static_cast<std::size_t>(r)};
    if (errno != EINTR || interrupt_pending()) return {errno, 0};
  }
}

IoResult PosixHost::write(Handle h, const char* data, std::size_t n) {
  IoResult result;
  result.error = write_all(h, data, n, &result.count);
  return result;
}

int PosixHost::close(Handle h) { return ::close(h) == 0 ? 0 : errno; }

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
