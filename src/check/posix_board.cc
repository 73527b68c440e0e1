// The board's file system, looked at and never changed.
#include "check/posix_board.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <vector>

#include "host/path_name.h"
#include "os/file_identity.h"

namespace mirzel {
namespace {

// As many links as the kernel follows in one lookup.
constexpr int kMaxHops = 40;

long monotonic_ms() {
  struct timespec ts {};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

SpaceLook space_of(const std::string& native) {
  struct statvfs v {};
  if (::statvfs(native.c_str(), &v) != 0 || v.f_blocks == 0) return {};
  // Blocks and inodes held back for root are root's to use.
  const bool root = ::geteuid() == 0;
  SpaceLook s;
  s.known = true;
  s.block = v.f_frsize != 0 ? v.f_frsize : (v.f_bsize != 0 ? v.f_bsize : 1);
  s.free_bytes = static_cast<std::uint64_t>(root ? v.f_bfree : v.f_bavail) * s.block;
  // A file system that counts no inodes (btrfs) has no limit on them.
  s.free_inodes = v.f_files == 0 ? UINT64_MAX : (root ? v.f_ffree : v.f_favail);
  return s;
}

std::string base_of(const std::string& native) {
  const std::size_t slash = native.find_last_of('/');
  return slash == std::string::npos ? native : native.substr(slash + 1);
}

int read_link(const std::string& native, std::string& target) {
  std::vector<char> buffer(PATH_MAX + 1);
  const ssize_t n = ::readlink(native.c_str(), buffer.data(), buffer.size() - 1);
  if (n < 0) return errno;
  target.assign(buffer.data(), static_cast<std::size_t>(n));
  return 0;
}

}  // namespace

ReadLook PosixBoard::look_read(const std::string& path) {
  const std::string native = native_path(path);
  ReadLook r;
  r.error = look_before_reading(native, &r.kind);
  if (r.error == 0 && r.kind == FileKind::kFifo &&
      ::faccessat(AT_FDCWD, native.c_str(), R_OK, AT_EACCESS) != 0) {
    r.fifo_error = errno;
  }
  return r;
}

OpenResult PosixBoard::open_read(const std::string& path) {
  // As a run opens it: a name swapped to a device since the look is
  // refused. O_NONBLOCK: a read that would wait returns at once, and is
  // waited for with a bound below.
  return open_for_reading(native_path(path), nullptr);
}

IoResult PosixBoard::read_block(Handle h, char* buffer, std::size_t max) {
  const long deadline = monotonic_ms() + bound_ms_;
  for (;;) {
    const ssize_t r = ::read(h, buffer, max);
    if (r >= 0) return {0, static_cast<std::size_t>(r)};
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return {errno, 0};
    const long left = deadline - monotonic_ms();
    if (left <= 0) return {kWouldWait, 0};
    struct pollfd p {
      h, POLLIN, 0
    };
    ::poll(&p, 1, static_cast<int>(left));
  }
}

void PosixBoard::close(Handle h) { ::close(h); }

FileIdentity PosixBoard::identify(const std::string& path) { return host_.identify(path); }

CreateLook PosixBoard::look_create(const std::string& path) {
  return create_at(native_path(path), 0);
}

CreateLook PosixBoard::create_at(const std::string& native, int hops) {
  CreateLook c;
  struct stat st {};
  if (!native.empty() && native.back() == '/') {
    // A name with a slash after it is a directory's, which no open for
    // writing makes or takes, once the way to it is there.
    const std::size_t end = native.find_last_not_of('/');
    if (end == std::string::npos) {
      c.error = EISDIR;
    } else if (::stat(parent_directory(native.substr(0, end + 1)).c_str(), &st) != 0) {
      c.error = errno;
    } else {
      c.error = S_ISDIR(st.st_mode) ? EISDIR : ENOTDIR;
    }
    return c;
  }
  if (::lstat(native.c_str(), &st) == 0) {
    if (!S_ISLNK(st.st_mode)) return existing(native, st.st_size, st.st_blocks);
    struct stat target {};
    if (::stat(native.c_str(), &target) == 0)
      return existing(native, target.st_size, target.st_blocks);
    if (errno != ENOENT) {
      c.error = errno;
      return c;
    }
    // A link to nothing: the open makes the file where it points.
    std::string to;
    if (hops >= kMaxHops) {
      c.error = ELOOP;
    } else if ((c.error = read_link(native, to)) == 0) {
      if (to.empty() || to.front() != '/') to = parent_directory(native) + "/" + to;
      return create_at(to, hops + 1);
    }
    return c;
  }
  if (errno != ENOENT) {
    c.error = errno;
    return c;
  }
  // A new file is made in its directory, which must exist and take a new
  // name.
  const std::string parent = parent_directory(native);
  if (::stat(parent.c_str(), &st) != 0) {
    c.error = errno;
  } else if (!S_ISDIR(st.st_mode)) {
    c.error = ENOTDIR;
  } else if (::faccessat(AT_FDCWD, parent.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    c.error = errno;
  } else {
    c.directory = identity_of(st);
    c.name = base_of(native);
    c.made_path = native;
    c.space = space_of(parent);
  }
  return c;
}

CreateLook PosixBoard::existing(const std::string& native, std::uint64_t size,
                                std::uint64_t blocks) {
  CreateLook c;
  c.identity = host_.identify(native);
  if (c.identity.error != 0) {
    c.error = c.identity.error;
  } else if (c.identity.kind == FileKind::kDirectory) {
    c.error = EISDIR;
  } else if (c.identity.kind == FileKind::kOther) {
    c.error = ENXIO;  // a socket, which no open takes
  } else if (::faccessat(AT_FDCWD, native.c_str(), W_OK, AT_EACCESS) != 0) {
    c.error = errno;
  } else {
    c.exists = true;
    c.size = size;
    c.allocated = blocks * 512;
    c.space = space_of(native);
  }
  return c;
}

PathLook PosixBoard::look(const std::string& path) {
  const std::string native = native_path(path);
  PathLook p;
  struct stat st {};
  if (::lstat(native.c_str(), &st) != 0) {
    p.error = errno;
    return p;
  }
  if (!S_ISLNK(st.st_mode)) return p;
  p.link = true;
  read_link(native, p.target);
  if (::stat(native.c_str(), &st) != 0) p.follow_error = errno;
  return p;
}

int change_directory(const std::string& path) { return ::chdir(path.c_str()) == 0 ? 0 : errno; }

}  // namespace mirzel
