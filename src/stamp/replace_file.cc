// The whole-file replace, with Linux system calls.
#include "stamp/replace_file.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace mirzel {
namespace {

// Tries of the naming step when another stamp of the same path takes or
// frees the temporary name at the same moment; one or two do.
constexpr int kNamingTries = 100;

// A descriptor closed when it goes.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Closes it now; the errno of a close that failed, or 0.
  int close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

// Every signal that can be held is held while one lives, and arrives when
// it goes: by then the stamp is whole under its own name.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    ::sigfillset(&all);
    ::sigprocmask(SIG_BLOCK, &all, &old_);
  }
  ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
};

int write_all(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t r = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (r < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(r);
  }
  return 0;
}

// What the old file leaves to the new one.
struct Heritage {
  mode_t mode = 0644;
  uid_t uid = static_cast<uid_t>(-1);
  gid_t gid = static_cast<gid_t>(-1);
};

// Gives `fd` the owner, group and mode of `h`, as far as this user may.
void take_heritage(int fd, const Heritage& h) {
  // Best effort: a file system without owners (vfat) keeps this user's,
  // and a group this user is not in stays the one the file was made with.
  const uid_t uid = ::geteuid() == 0 ? h.uid : static_cast<uid_t>(-1);
  if (::fchown(fd, uid, h.gid) != 0) return;
}

// True when the file `base` in `dir` holds exactly `bytes`.
bool holds(int dir, const std::string& base, std::string_view bytes) {
  const Descriptor fd(::openat(dir, base.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::size_t>(st.st_size) != bytes.size()) {
    return false;
  }
  std::vector<char> old(bytes.size() + 1);
  std::size_t have = 0;
  while (have < old.size()) {
    const ssize_t n = ::read(fd.get(), old.data() + have, old.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    have += static_cast<std::size_t>(n);
  }
  return have == bytes.size() && std::string_view(old.data(), have) == bytes;
}

// Links the unnamed file `fd` as `temp` in `dir`: through /proc, which any
// user may, or without it with AT_EMPTY_PATH, which takes a privilege.
// Gives 0, an errno, or -1 when neither way is open here.
int link_unnamed(int fd, int dir, const std::string& temp) {
  char proc[64];
  ::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  if (::linkat(AT_FDCWD, proc, dir, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  const int error = errno;
  if (error != ENOENT || ::access("/proc/self/fd", F_OK) == 0) return error;
  if (::linkat(fd, "", dir, temp.c_str(), AT_EMPTY_PATH) == 0) return 0;
  return errno == ENOENT || errno == EPERM ? -1 : errno;
}

// Gives the finished unnamed file `fd` the name `base` in `dir`.
ReplaceResult name_unnamed(int fd, int dir, const std::string& base, const std::string& temp) {
  const SignalsHeld held;
  for (int tries = 0; tries < kNamingTries; ++tries) {
    const int error = link_unnamed(fd, dir, temp);
    if (error == EEXIST) {
      // Left by a stamp that SIGKILL ended in this very step, or another
      // stamp's in it now: that one takes its name again.
      ::unlinkat(dir, temp.c_str(), 0);
      continue;
    }
    if (error == -1) return {ReplaceEnd::kCreate, EOPNOTSUPP, {}};
    if (error != 0) return {ReplaceEnd::kName, error, {}};
    if (::renameat(dir, temp.c_str(), dir, base.c_str()) == 0) return {};
    if (errno == ENOENT) continue;  // another stamp took the name away
    const int failed = errno;
    ::unlinkat(dir, temp.c_str(), 0);
    return {ReplaceEnd::kName, failed, {}};
  }
  return {ReplaceEnd::kName, EEXIST, {}};
}

// For a file system without O_TMPFILE: the new file has its temporary
// name from the start, and every signal is held until it is renamed.
ReplaceResult write_named(int dir, const std::string& base, const std::string& temp,
                          std::string_view bytes, const Heritage& h) {
  const SignalsHeld held;
  for (int tries = 0; tries < kNamingTries; ++tries) {
    ::unlinkat(dir, temp.c_str(), 0);
    Descriptor fd(
        ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0) {
      if (errno == EEXIST) continue;
      return {ReplaceEnd::kCreate, errno, {}};
    }
    take_heritage(fd.get(), h);
    int error = ::fchmod(fd.get(), h.mode) == 0 ? 0 : errno;
    if (error == 0) error = write_all(fd.get(), bytes);
    if (error == 0 && ::fsync(fd.get()) != 0) error = errno;
    if (const int closed = fd.close(); error == 0) error = closed;
    if (error != 0) {
      ::unlinkat(dir, temp.c_str(), 0);
      return {ReplaceEnd::kWrite, error, {}};
    }
    if (::renameat(dir, temp.c_str(), dir, base.c_str()) == 0) return {};
    if (errno == ENOENT) continue;
    error = errno;
    ::unlinkat(dir, temp.c_str(), 0);
    return {ReplaceEnd::kName, error, {}};
  }
  return {ReplaceEnd::kName, EEXIST, {}};
}

}  // namespace

std::string temporary_name(std::string_view base) {
  // Appended piece by piece: g++ 12 at -O3 warns wrongly (-Wrestrict) of
  // the same string built with operator+.
  std::string name(1, '.');
  name.append(base);
  name.append(".stamp");
  return name;
}

ReplaceResult replace_file(const std::string& path, std::string_view bytes) {
  const std::size_t slash = path.find_last_of('/');
  const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base.empty() || base == "." || base == "..") return {ReplaceEnd::kNotAFile, EISDIR, {}};

  // O_PATH: a directory this user may write and search but not list still
  // takes a stamp.
  const Descriptor dir(::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return {ReplaceEnd::kNoDirectory, errno, {}};
  struct stat dir_st {};
  if (::fstat(dir.get(), &dir_st) != 0) return {ReplaceEnd::kNoDirectory, errno, {}};

  Heritage h;
  h.uid = dir_st.st_uid;
  h.gid = dir_st.st_gid;
  {
    // The file as it stands, looked at through a descriptor of its own, not
    // through what the name leads to.
    const Descriptor old(::openat(dir.get(), base.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (old.get() >= 0 && ::fstat(old.get(), &st) == 0) {
      if (S_ISLNK(st.st_mode)) {
        char target[4096];
        const ssize_t n = ::readlinkat(old.get(), "", target, sizeof target - 1);
        return {ReplaceEnd::kLink, ELOOP, n < 0 ? std::string() : std::string(target, n)};
      }
      if (!S_ISREG(st.st_mode)) {
        return {ReplaceEnd::kNotAFile, S_ISDIR(st.st_mode) ? EISDIR : EINVAL, {}};
      }
      h = {static_cast<mode_t>(st.st_mode & 0777), st.st_uid, st.st_gid};
      if (holds(dir.get(), base, bytes)) return {ReplaceEnd::kUnchanged, 0, {}};
    } else if (old.get() >= 0 || errno != ENOENT) {
      return {ReplaceEnd::kNoDirectory, errno, {}};
    }
  }

  const std::string temp = temporary_name(base);
  ReplaceResult result;
  Descriptor fd(::openat(dir.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  if (fd.get() < 0 && errno != EOPNOTSUPP && errno != EISDIR) {
    return {ReplaceEnd::kCreate, errno, {}};
  }
  if (fd.get() >= 0) {
    take_heritage(fd.get(), h);
    int error = ::fchmod(fd.get(), h.mode) == 0 ? 0 : errno;
    if (error == 0) error = write_all(fd.get(), bytes);
    if (error == 0 && ::fsync(fd.get()) != 0) error = errno;
    if (error != 0) return {ReplaceEnd::kWrite, error, {}};
    result = name_unnamed(fd.get(), dir.get(), base, temp);
  }
  if (fd.get() < 0 || (result.end == ReplaceEnd::kCreate && result.error == EOPNOTSUPP)) {
    result = write_named(dir.get(), base, temp, bytes, h);
  }
  if (!result.replaced()) return result;
  // The rename reaches the disk with the directory.
  const Descriptor sync(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (sync.get() >= 0) ::fsync(sync.get());
  return result;
}

}  // namespace mirzel
