// read(2), write(2), the output file and signals for mirzel-view.
#include "view/posix_view.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "os/path_place.h"
#include "os/write_all.h"
#include "view/output_place.h"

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

int InputStream::open(const std::string& name) {
  if (name == "-") {
    fd_ = STDIN_FILENO;
    return 0;
  }
  // A terminal named as the input is read, never made the controlling one.
  owned_ = Descriptor(::open(name.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC));
  fd_ = owned_.get();
  if (fd_ < 0) return errno;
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
  if (error_ != 0) return;
  const Written w = write_all(fd_, bytes);
  // A write that takes nothing more is a full disk.
  error_ = w.error != 0 ? w.error : (w.taken < bytes.size() ? ENOSPC : 0);
}

OutputFile::OutputFile(const std::string& path, std::vector<std::string> inputs)
    : inputs_(std::move(inputs)) {
  const NamePlace place = place_of(path);
  base_ = place.base;
  if (base_.empty() || base_ == "." || base_ == "..") {
    error_ = EISDIR;
    return;
  }
  directory_ = Descriptor(::open(place.directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!directory_.valid()) {
    error_ = errno;
    return;
  }
  refusal_ = output_refusal(directory_.get(), base_, inputs_);
  if (!refusal_.empty()) {
    error_ = EPERM;
    return;
  }
  // The signals wait while the file is made and the removal of a temporary
  // name set up: one that came between the two would leave it behind.
  sigset_t held, before;
  sigemptyset(&held);
  for (const int sig : kCleanupSignals) sigaddset(&held, sig);
  ::sigprocmask(SIG_BLOCK, &held, &before);
  const std::string temporary = temporary_name(base_, "view");
  file_.emplace(directory_.get(), temporary, WhileNamed::kLetSignalsIn);
  if (file_->named()) {
    arm_cleanup(place.directory + (place.directory.back() == '/' ? "" : "/") + temporary);
  }
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  if (file_->error() != 0) {
    error_ = file_->error();
    file_.reset();
    return;
  }
  // The new file is for its owner alone; a bulletin is for the host and
  // the web server to read.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(file_->fd(), 0666 & ~mask) != 0) {
    error_ = errno;
    abandon();
  }
}

OutputFile::~OutputFile() { abandon(); }

int OutputFile::commit() {
  if (!file_) return error_ != 0 ? error_ : EBADF;
  // What stands at PATH may have changed while the view wrote.
  refusal_ = output_refusal(directory_.get(), base_, inputs_);
  if (!refusal_.empty()) {
    abandon();
    return EPERM;
  }
  const int error = file_->put_in_place(base_);
  file_.reset();
  disarm_cleanup();
  return error;
}

void OutputFile::abandon() {
  file_.reset();
  disarm_cleanup();
}

}  // namespace mirzel
