// The real host's files: opens (devices refused before the open and on the
// opened descriptor, a FIFO opened without waiting, a bulletin opened
// without truncation), looks, block reads (a FIFO's waited for in ppoll)
// and writes.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "host/path_name.h"
#include "host/posix_host.h"
#include "host/posix_shared.h"
#include "os/write_all.h"

namespace mirzel {
namespace {

using posix::interrupt_pending;

// open(2), restarted when a signal interrupted it unless an interrupt
// request is pending.
int open_file(const char* name, int flags, mode_t mode = 0) {
  for (;;) {
    const int fd = ::open(name, flags, mode);
    if (fd >= 0 || errno != EINTR || interrupt_pending()) return fd;
  }
}

// Waits until the FIFO `fd` holds bytes or its writer has come and gone.
// The interrupt signals stay blocked from the look at the request until
// ppoll(2) lets them in, so one that comes just before the wait ends it at
// once instead of being slept through. Returns 0, EINTR when an interrupt
// request is pending, or the errno of the wait.
int wait_readable(int fd) {
  sigset_t watched, before;
  sigemptyset(&watched);
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&watched, sig);
  if (::sigprocmask(SIG_BLOCK, &watched, &before) != 0) return errno;
  int error = 0;
  for (;;) {
    if (interrupt_pending()) {
      error = EINTR;
      break;
    }
    struct pollfd ready {
      fd, POLLIN, 0
    };
    if (::ppoll(&ready, 1, nullptr, &before) >= 0) break;
    if (errno != EINTR) {
      error = errno;
      break;
    }
  }
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  return error;
}

}  // namespace

int refine_missing(const std::string& native) {
  struct stat st {};
  const std::string parent = parent_directory(native);
  if (::stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ENOTDIR;
  return ENOENT;
}

int look_before_reading(const std::string& native, FileKind* kind) {
  struct stat st {};
  if (::stat(native.c_str(), &st) != 0) return errno == ENOENT ? refine_missing(native) : errno;
  if (kind != nullptr) *kind = identity_of(st).kind;
  // A device would be read for ever (/dev/zero), would act on the open,
  // or would give a disk's raw sectors; it is refused as a directory is,
  // without being opened.
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return EACCES;
  return 0;
}

OpenResult open_for_reading(const std::string& native, FileKind* kind) {
  const int fd = open_file(native.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {errno == ENOENT ? refine_missing(native) : errno, -1};
  const FileIdentity opened = identify_descriptor(fd);
  if (opened.error != 0 || opened.kind == FileKind::kDevice) {
    ::close(fd);
    return {opened.error != 0 ? opened.error : EACCES, -1};
  }
  if (kind != nullptr) *kind = opened.kind;
  return {0, fd};
}

OpenResult PosixHost::open_read(const std::string& path, Sharing) {
  // Linux has no sharing modes: every open is deny-none already.
  const std::string name = native_path(path);
  if (const int error = look_before_reading(name, nullptr); error != 0) return {error, -1};
  // A FIFO is opened without waiting for a writer: the wait is its reads',
  // which a signal ends whenever it comes (see read_block). What it is is
  // what the descriptor holds, whatever the name held at the look.
  FileKind kind = FileKind::kOther;
  const OpenResult r = open_for_reading(name, &kind);
  if (r.error != 0 || kind != FileKind::kFifo) return r;
  const auto place = std::find(fifos_.begin(), fifos_.end(), -1);
  // Never met: a run reads one file at a time.
  if (place == fifos_.end()) {
    ::close(r.handle);
    return {EMFILE, -1};
  }
  *place = r.handle;
  return r;
}

OpenResult PosixHost::open_write(const std::string& path) {
  const std::string name = native_path(path);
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

FileIdentity PosixHost::identify(const std::string& path) {
  return identify_path(native_path(path).c_str());
}

FileIdentity PosixHost::identify_open(Handle h) { return identify_descriptor(h); }

int PosixHost::truncate(Handle h) {
  for (;;) {
    if (::ftruncate(h, 0) == 0) return 0;
    if (errno != EINTR || interrupt_pending()) return errno;
  }
}

IoResult PosixHost::read_block(Handle h, char* buffer, std::size_t max) {
  const bool fifo = is_fifo(h);
  for (;;) {
    if (fifo) {
      if (const int error = wait_readable(h); error != 0) return {error, 0};
    }
    const ssize_t r = ::read(h, buffer, max);
    if (r >= 0) return {0, static_cast<std::size_t>(r)};
    // A FIFO's writer may take back what it offered: wait again.
    if (fifo && errno == EAGAIN) continue;
    if (errno != EINTR || interrupt_pending()) return {errno, 0};
  }
}

IoResult PosixHost::write(Handle h, const char* data, std::size_t n) {
  const Written w = write_all(h, std::string_view(data, n), interrupt_pending);
  return {w.error, w.taken};
}

int PosixHost::close(Handle h) {
  if (Replacement* const r = replacement(h)) return close_replacement(*r);
  if (const auto it = std::find(fifos_.begin(), fifos_.end(), h); h >= 0 && it != fifos_.end()) {
    *it = -1;
  }
  return ::close(h) == 0 ? 0 : errno;
}

bool PosixHost::is_fifo(Handle h) const {
  return h >= 0 && std::find(fifos_.begin(), fifos_.end(), h) != fifos_.end();
}

}  // namespace mirzel
