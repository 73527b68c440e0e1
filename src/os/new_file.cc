// Unnamed files linked into place, and the named fallback.
#include "os/new_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "os/write_all.h"

namespace mirzel {
namespace {

// Tries of a step when another replace of the same name takes or frees the
// temporary name at the same moment; one or two do.
constexpr int kNamingTries = 100;

// link_unnamed() found no way to link an unnamed file here.
constexpr int kCannotLink = -1;

// Links the unnamed file `fd` as `name` in `dir`: through /proc, which any
// user may, or without it with AT_EMPTY_PATH, which takes a privilege.
// Gives 0, an errno, or kCannotLink when neither way is open here.
int link_unnamed(int fd, int dir, const std::string& name) {
  char proc[64];
  ::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  if (::linkat(AT_FDCWD, proc, dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  const int error = errno;
  if (error != ENOENT || ::access("/proc/self/fd", F_OK) == 0) return error;
  if (::linkat(fd, "", dir, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
  return errno == ENOENT || errno == EPERM ? kCannotLink : errno;
}

}  // namespace

NamePlace place_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {".", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

SignalsHeld::SignalsHeld() noexcept {
  sigset_t all;
  ::sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, &old_);
}

SignalsHeld::~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }

NewFile::NewFile(int dir, std::string temporary, WhileNamed while_named)
    : dir_(dir),
      temporary_(std::move(temporary)),
      hold_while_named_(while_named == WhileNamed::kHoldSignals) {
  fd_ = Descriptor(::openat(dir_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (fd_.valid()) return;
  // EISDIR: a kernel from before unnamed files takes O_TMPFILE for
  // O_DIRECTORY.
  if (errno != EOPNOTSUPP && errno != EISDIR) {
    error_ = errno;
    return;
  }
  error_ = make_named(hold_while_named_);
}

NewFile::~NewFile() { abandon(); }

int NewFile::make_named(bool hold) {
  if (hold) held_.emplace();
  for (int tries = 0; tries < kNamingTries; ++tries) {
    ::unlinkat(dir_, temporary_.c_str(), 0);
    Descriptor fd(::openat(dir_, temporary_.c_str(),
                           O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.valid()) {
      fd_ = std::move(fd);
      named_ = true;
      return 0;
    }
    if (errno != EEXIST) break;
  }
  const int error = errno;
  if (hold) held_.reset();
  return error;
}

int NewFile::copy_to_named() {
  struct stat st {};
  if (::fstat(fd_.get(), &st) != 0) return errno;
  Descriptor old = std::move(fd_);
  named_ = false;
  // Within put_in_place(), which holds the signals already.
  if (const int error = make_named(false); error != 0) return error;
  // Best effort, as the caller's own change of owner was.
  [[maybe_unused]] const int owned = ::fchown(fd_.get(), st.st_uid, st.st_gid);
  int error = ::fchmod(fd_.get(), st.st_mode & 0777) == 0 ? 0 : errno;
  char block[16 * 1024];
  for (off_t at = 0; error == 0;) {
    const ssize_t n = ::pread(old.get(), block, sizeof block, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : 0;
      break;
    }
    error = write_all(fd_.get(), std::string_view(block, static_cast<std::size_t>(n))).error;
    at += n;
  }
  if (error == 0 && ::fsync(fd_.get()) != 0) error = errno;
  return error;
}

int NewFile::put_in_place(const std::string& base) {
  if (!fd_.valid()) return error_ != 0 ? error_ : EBADF;
  int error = 0;
  {
    const SignalsHeld held;
    error = take_name(base);
    if (error == 0) {
      named_ = false;
      error = fd_.close();
    } else {
      if (named_) ::unlinkat(dir_, temporary_.c_str(), 0);
      named_ = false;
      fd_.close();
    }
  }
  // Held since the making, before `held`: given back after it.
  held_.reset();
  return error;
}

int NewFile::take_name(const std::string& base) {
  for (int tries = 0; tries < kNamingTries; ++tries) {
    if (!named_) {
      const int linked = link_unnamed(fd_.get(), dir_, temporary_);
      if (linked == EEXIST) {
        // Left by a replace that SIGKILL ended in this very step, or
        // another's in it now: that one takes its name again.
        ::unlinkat(dir_, temporary_.c_str(), 0);
        continue;
      }
      if (linked == kCannotLink) {
        if (const int error = copy_to_named(); error != 0) return error;
      } else if (linked != 0) {
        return linked;
      }
    }
    if (::renameat(dir_, temporary_.c_str(), dir_, base.c_str()) == 0) return 0;
    if (errno != ENOENT) {
      const int error = errno;
      ::unlinkat(dir_, temporary_.c_str(), 0);
      named_ = false;
      return error;
    }
    // Another replace took the temporary name away: an unnamed file is
    // linked again; a named one has lost its only name.
    if (named_) {
      if (const int error = copy_to_named(); error != 0) return error;
    }
  }
  return EEXIST;
}

void NewFile::abandon() noexcept {
  if (named_) ::unlinkat(dir_, temporary_.c_str(), 0);
  named_ = false;
  fd_.close();
  held_.reset();
}

std::string temporary_name(std::string_view base, std::string_view suffix) {
  // Appended piece by piece: g++ 12 at -O3 warns wrongly (-Wrestrict) of
  // the same string built with operator+.
  std::string name(1, '.');
  name.append(base);
  name.append(1, '.');
  name.append(suffix);
  return name;
}

}  // namespace mirzel
