// read(2), write(2), rename(2) and signals for mirzel-view.
#include "view/posix_view.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace mirzel {
namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The temporary file a signal removes; set before the handlers go in.
char g_temporary[PATH_MAX + 16];
volatile sig_atomic_t g_temporary_set = 0;

void remove_temporary_and_die(int sig) {
  if (g_temporary_set) ::unlink(g_temporary);
  // SA_RESETHAND put the default back; the signal is held until this
  // returns, and then ends the program as it would have.
  ::raise(sig);
}

void arm_cleanup(const std::string& temporary) {
  if (temporary.size() >= sizeof g_temporary) return;
  ::memcpy(g_temporary, temporary.c_str(), temporary.size() + 1);
  g_temporary_set = 1;
  for (const int sig : kCleanupSignals) {
    struct sigaction before {};
    if (::sigaction(sig, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = remove_temporary_and_die;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int other : kCleanupSignals) sigaddset(&action.sa_mask, other);
    ::sigaction(sig, &action, nullptr);
  }
}

void disarm_cleanup() { g_temporary_set = 0; }

}  // namespace

bool stdout_takes_colour() {
  if (!::isatty(STDOUT_FILENO)) return false;
  const char* term = ::getenv("TERM");
  return term != nullptr && *term != '\0' && ::strcmp(term, "dumb") != 0;
}

InputStream::~InputStream() {
  if (owned_) ::close(fd_);
}

int InputStream::open(const std::string& name) {
  if (name == "-") {
    fd_ = STDIN_FILENO;
    return 0;
  }
  fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return errno;
  owned_ = true;
  struct stat st {};
  if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) return EISDIR;
  return 0;
}

std::string_view InputStream::read(int& error) {
  for (;;) {
    const ssize_t n = ::read(fd_, buffer_, sizeof buffer_);
    if (n >= 0) return {buffer_, static_cast<std::size_t>(n)};
    if (errno == EINTR) continue;
    error = errno;
    return {};
  }
}

void FdSink::append(std::string_view bytes) {
  if (buffer_.size() + bytes.size() > kBufferSize) {
    write_out(buffer_);
    buffer_.clear();
  }
  if (bytes.size() > kBufferSize) {
    write_out(bytes);
  } else {
    buffer_ += bytes;
  }
}

int FdSink::flush() {
  write_out(buffer_);
  buffer_.clear();
  return error_;
}

void FdSink::write_out(std::string_view bytes) {
  while (!bytes.empty() && error_ == 0) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno != EINTR) error_ = errno;
      continue;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

OutputFile::OutputFile(const std::string& path) : path_(path), temporary_(path + ".XXXXXX") {
  // The signals wait while the temporary file is made and its removal set
  // up: one that came between the two would leave the file behind.
  sigset_t held, before;
  sigemptyset(&held);
  for (const int sig : kCleanupSignals) sigaddset(&held, sig);
  ::sigprocmask(SIG_BLOCK, &held, &before);
  fd_ = ::mkstemp(temporary_.data());
  const int error = errno;
  if (fd_ >= 0) arm_cleanup(temporary_);
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  if (fd_ < 0) {
    error_ = error;
    return;
  }
  ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
  // mkstemp makes the file for its owner alone; a bulletin is for the
  // host and the web server to read.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(fd_, 0666 & ~mask) != 0) {
    error_ = errno;
    abandon();
  }
}

OutputFile::~OutputFile() { abandon(); }

int OutputFile::commit() {
  if (fd_ < 0) return error_ != 0 ? error_ : EBADF;
  int error = ::close(fd_) == 0 ? 0 : errno;
  fd_ = -1;
  if (error == 0 && ::rename(temporary_.c_str(), path_.c_str()) != 0) error = errno;
  if (error != 0) ::unlink(temporary_.c_str());
  disarm_cleanup();
  temporary_.clear();
  return error;
}

void OutputFile::abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    disarm_cleanup();
    temporary_.clear();
  }
}

}  // namespace mirzel
