// Unnamed files linked into place, the named fallback, and the child that
// gives the names.
#include "os/new_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "os/heritage.h"
#include "os/write_all.h"

namespace mirzel {
namespace {

// Tries of a step when another replace takes or frees the temporary name
// at the same moment; one or two do.
constexpr int kNamingTries = 100;
// The random letters of a RandomName.
constexpr std::size_t kRandomLetters = 8;
constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";

// link_unnamed() found no way to link an unnamed file here.
constexpr int kCannotLink = -1;

// Restarts `call` while a signal interrupts it.
template <typename Call>
auto restarted(Call call) {
  for (;;) {
    const auto r = call();
    if (r >= 0 || errno != EINTR) return r;
  }
}

// Whether `name` in `dir` is the file open as `fd`.
bool is_ours(int dir, const char* name, int fd) {
  struct stat at {
  }, open{};
  return ::fstatat(dir, name, &at, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &open) == 0 &&
         at.st_ino == open.st_ino && at.st_dev == open.st_dev;
}

// Links the unnamed file `fd` as `name` in `dir`: through /proc, which any
// user may, or without it with AT_EMPTY_PATH, which takes a privilege (or,
// from Linux 6.10, the credentials that opened it). Gives 0, an errno, or
// kCannotLink when neither way is open here. Nothing is allocated.
int link_unnamed(int fd, int dir, const char* name) {
  char proc[32] = "/proc/self/fd/";
  char digits[12];
  int n = 0;
  for (unsigned v = static_cast<unsigned>(fd); n == 0 || v != 0; v /= 10) {
    digits[n++] = static_cast<char>('0' + v % 10);
  }
  for (int i = 0; i < n; ++i) proc[14 + i] = digits[n - 1 - i];
  proc[14 + n] = '\0';
  if (::linkat(AT_FDCWD, proc, dir, name, AT_SYMLINK_FOLLOW) == 0) {
    // A /proc of another process's (a chroot's own) may have linked some
    // other file.
    if (is_ours(dir, name, fd)) return 0;
    ::unlinkat(dir, name, 0);
  } else if (errno != ENOENT || ::access("/proc/self/fd", F_OK) == 0) {
    return errno;
  }
  if (::linkat(fd, "", dir, name, AT_EMPTY_PATH) == 0) return 0;
  return errno == ENOENT || errno == EPERM ? kCannotLink : errno;
}

// The prefix and random letters, which no file of a board is likely to
// hold in its name.
std::string random_name(std::string_view prefix) {
  unsigned char bytes[kRandomLetters] = {};
  if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    const unsigned long mix = static_cast<unsigned long>(::getpid()) * 2654435761UL ^
                              reinterpret_cast<std::uintptr_t>(&prefix);
    for (std::size_t i = 0; i < sizeof bytes; ++i)
      bytes[i] = static_cast<unsigned char>(mix >> (i * 7));
  }
  std::string name(prefix);
  for (const unsigned char b : bytes) name += kLetters[b % (sizeof kLetters - 1)];
  return name;
}

}  // namespace

SignalsHeld::SignalsHeld() noexcept {
  sigset_t all;
  ::sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, &old_);
}

SignalsHeld::~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }

NewFile::NewFile(int dir, std::string temporary, WhileNamed while_named, mode_t mode)
    : dir_(dir),
      temporary_(std::move(temporary)),
      random_(false),
      hold_while_named_(while_named == WhileNamed::kHoldSignals),
      mode_(mode) {
  make();
}

NewFile::NewFile(int dir, RandomName name, WhileNamed while_named, mode_t mode)
    : dir_(dir),
      temporary_(random_name(name.prefix)),
      random_(true),
      hold_while_named_(while_named == WhileNamed::kHoldSignals),
      mode_(mode) {
  make();
}

NewFile::~NewFile() { close(); }

void NewFile::make() {
  fd_ = Descriptor(
      restarted([&] { return ::openat(dir_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode_); }));
  unnamed_ = fd_.valid();
  if (unnamed_) return;
  // EISDIR: a kernel from before unnamed files takes O_TMPFILE for
  // O_DIRECTORY.
  if (errno != EOPNOTSUPP && errno != EISDIR) {
    error_ = errno;
    return;
  }
  error_ = make_named(hold_while_named_);
}

int NewFile::make_named(bool hold) {
  if (hold) held_.emplace();
  for (int tries = 0; tries < kNamingTries; ++tries) {
    if (!random_) ::unlinkat(dir_, temporary_.c_str(), 0);
    Descriptor fd(restarted([&] {
      return ::openat(dir_, temporary_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      mode_);
    }));
    if (fd.valid()) {
      fd_ = std::move(fd);
      named_ = true;
      return 0;
    }
    if (errno != EEXIST) break;
    next_name();
  }
  const int error = errno;
  if (hold) held_.reset();
  return error;
}

void NewFile::next_name() {
  if (!random_) return;
  // In place, so that a child of a fork may: nothing is allocated.
  for (std::size_t i = temporary_.size(); i-- > temporary_.size() - kRandomLetters;) {
    const char* const at =
        std::char_traits<char>::find(kLetters, sizeof kLetters - 1, temporary_[i]);
    if (at != nullptr && at[1] != '\0') {
      temporary_[i] = at[1];
      return;
    }
    temporary_[i] = kLetters[0];
  }
}

int NewFile::copy_to_named() {
  struct stat st {};
  if (::fstat(fd_.get(), &st) != 0) return errno;
  Descriptor old = std::move(fd_);
  named_ = false;
  // Within put_in_place(), which holds the signals already.
  if (const int error = make_named(false); error != 0) {
    fd_ = std::move(old);
    return error;
  }
  int error = take_after(fd_.get(), heritage_of(st));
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
  if (error == 0 && restarted([&] { return ::fsync(fd_.get()); }) != 0) error = errno;
  // The copy takes the number the caller knows.
  if (error == 0 && restarted([&] { return ::dup3(fd_.get(), old.get(), O_CLOEXEC); }) < 0) {
    error = errno;
  }
  if (error != 0) {
    ::unlinkat(dir_, temporary_.c_str(), 0);
    named_ = false;
  } else {
    unnamed_ = false;
  }
  fd_ = std::move(old);
  return error;
}

int NewFile::give_temporary_name() {
  for (int tries = 0; !named_ && tries < kNamingTries; ++tries) {
    if (!unnamed_) return copy_to_named();
    const int linked = link_unnamed(fd_.get(), dir_, temporary_.c_str());
    if (linked == 0) {
      named_ = true;
    } else if (linked == EEXIST) {
      // Left by a replace that SIGKILL ended in this very step, or
      // another's in it now (that one takes its name again); or another
      // file's, when the name is random.
      if (random_) {
        next_name();
      } else {
        ::unlinkat(dir_, temporary_.c_str(), 0);
      }
    } else if (linked == kCannotLink) {
      return copy_to_named();
    } else {
      return linked;
    }
  }
  return named_ ? 0 : EEXIST;
}

int NewFile::take_name(const std::string& base) {
  for (int tries = 0; tries < kNamingTries; ++tries) {
    if (const int error = give_temporary_name(); error != 0) {
      drop_temporary_name();
      return error;
    }
    if (::renameat(dir_, temporary_.c_str(), dir_, base.c_str()) == 0) {
      named_ = false;
      return 0;
    }
    if (errno != ENOENT) {
      const int error = errno;
      drop_temporary_name();
      return error;
    }
    // Another replace took the temporary name away. The file has lost its
    // only name, and one that was unnamed cannot be linked again once it
    // has been (the kernel lets an O_TMPFILE file be linked only while it
    // has never had a name): either way its bytes are copied to a new one.
    named_ = false;
    unnamed_ = false;
  }
  return EEXIST;
}

void NewFile::drop_temporary_name() noexcept {
  if (named_ && fd_.valid() && is_ours(dir_, temporary_.c_str(), fd_.get())) {
    ::unlinkat(dir_, temporary_.c_str(), 0);
  }
  named_ = false;
}

Placed NewFile::name_all(const Placing* places, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (const int error = places[i].file->give_temporary_name(); error != 0) {
      for (std::size_t k = 0; k <= i; ++k) places[k].file->drop_temporary_name();
      return {error, i, false};
    }
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (const int error = places[i].file->take_name(*places[i].name); error != 0) {
      for (std::size_t k = i + 1; k < count; ++k) places[k].file->drop_temporary_name();
      return {error, i, false};
    }
  }
  return {};
}

Placed NewFile::name_in_child(const Placing* places, std::size_t count) {
  int ends[2] = {-1, -1};
  if (::pipe2(ends, O_CLOEXEC) != 0) return name_all(places, count);
  const pid_t child = ::fork();
  if (child == 0) {
    const Placed named = name_all(places, count);
    const ssize_t told = ::write(ends[1], &named, sizeof named);
    ::_exit(told == static_cast<ssize_t>(sizeof named) ? 0 : 1);
  }
  ::close(ends[1]);
  Placed told;
  if (child < 0) {
    told = name_all(places, count);
  } else {
    const ssize_t got = restarted([&] { return ::read(ends[0], &told, sizeof told); });
    int status = 0;
    restarted([&] { return ::waitpid(child, &status, 0); });
    // A child killed before it told may have left a temporary name: one
    // that is still a file's goes in put_in_place().
    if (got != static_cast<ssize_t>(sizeof told)) told = {ECHILD, 0, false};
  }
  ::close(ends[0]);
  return told;
}

Placed put_in_place(const Placing* places, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const NewFile& f = *places[i].file;
    if (!f.fd_.valid() || f.spent_) return {f.error_ != 0 ? f.error_ : EBADF, i, false};
    if (restarted([&] { return ::fsync(f.fd()); }) != 0) return {errno, i, true};
  }
  Placed placed;
  {
    const SignalsHeld held;
    placed = NewFile::name_in_child(places, count);
    // The child's names are not in this process's memory: whatever
    // temporary name is still a file's was left by a failure.
    for (std::size_t i = 0; i < count; ++i) {
      NewFile& f = *places[i].file;
      if (placed.error != 0) {
        f.named_ = true;
        f.drop_temporary_name();
      }
      f.named_ = false;
      f.spent_ = true;
    }
  }
  // Held since the making, before `held`: given back after it, the last
  // made first.
  for (std::size_t i = count; i-- > 0;) places[i].file->held_.reset();
  if (placed.error != 0) return placed;
  // The renames reach the disk with their directories.
  for (std::size_t i = 0; i < count; ++i) {
    const int dir = places[i].file->dir_;
    bool synced = false;
    for (std::size_t k = 0; k < i; ++k) synced = synced || places[k].file->dir_ == dir;
    if (synced) continue;
    const Descriptor d(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d.valid()) ::fsync(d.get());
  }
  return placed;
}

int NewFile::put_in_place(const std::string& base) {
  const Placing place{this, &base};
  const int error = mirzel::put_in_place(&place, 1).error;
  const int closed = fd_.close();
  return error != 0 ? error : closed;
}

int NewFile::close() noexcept {
  drop_temporary_name();
  held_.reset();
  return fd_.valid() ? fd_.close() : 0;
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
