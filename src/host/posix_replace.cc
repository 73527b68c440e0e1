// The real host's replacements: a bulletin written to a file with no name
// in the directory it belongs to, and given its name only at the end.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "host/path_name.h"
#include "host/posix_host.h"

namespace mirzel {
namespace {

// Links of the last name followed at most, as the kernel does (ELOOP past it).
constexpr int kMaxLinks = 40;
// Tries of a temporary name that another file holds already.
constexpr int kNamingTries = 100;
constexpr char kTemporaryPrefix[] = ".mirzel-";
constexpr std::size_t kRandomLetters = 8;

// Restarts `call` while a signal interrupts it. The calls here never wait
// on another process, so an interrupt request need not end them.
template <typename Call>
int restarted(Call call) {
  for (;;) {
    const int r = call();
    if (r >= 0 || errno != EINTR) return r;
  }
}

FileIdentity identity_at(int directory, const std::string& name) {
  struct stat st {};
  if (::fstatat(directory, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return {errno, FileKind::kOther, 0, 0};
  }
  FileKind kind = FileKind::kOther;
  if (S_ISREG(st.st_mode)) kind = FileKind::kRegular;
  if (S_ISFIFO(st.st_mode)) kind = FileKind::kFifo;
  if (S_ISDIR(st.st_mode)) kind = FileKind::kDirectory;
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) kind = FileKind::kDevice;
  return {0, kind, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// Opens the directory part of `path` (relative to `from`) for *at calls
// and leaves the last name in `name`. A missing directory is ENOTDIR, as
// for every other open of a bulletin.
int open_directory_of(int from, const std::string& path, std::string& name, int& directory) {
  const std::size_t slash = path.find_last_of('/');
  std::string part = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  name = slash == std::string::npos ? path : path.substr(slash + 1);
  directory =
      restarted([&] { return ::openat(from, part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); });
  if (directory >= 0) return 0;
  return errno == ENOENT ? ENOTDIR : errno;
}

// Follows the symbolic links of the last name of `native`, each from the
// directory that holds it, as an open does: `directory` and `name` are
// then where the file is, or would be made.
int resolve(const std::string& native, int& directory, std::string& name) {
  if (const int error = open_directory_of(AT_FDCWD, native, name, directory); error != 0) {
    return error;
  }
  for (int links = 0;; ++links) {
    if (name.empty() || name == "." || name == "..") return EISDIR;
    struct stat st {};
    if (::fstatat(directory, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) {
      return 0;
    }
    if (links == kMaxLinks) return ELOOP;
    std::string target(static_cast<std::size_t>(st.st_size) + 1, '\0');
    const ssize_t n = ::readlinkat(directory, name.c_str(), target.data(), target.size());
    if (n < 0) return errno;
    target.resize(static_cast<std::size_t>(n));
    int next = -1;
    const int error = open_directory_of(directory, target, name, next);
    ::close(directory);
    directory = next;
    if (error != 0) return error;
  }
}

// Letters that no file of the board is likely to hold in its name.
void fill_random(std::string& name) {
  char bytes[kRandomLetters] = {};
  if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    const unsigned long mix = static_cast<unsigned long>(::getpid()) * 2654435761UL ^
                              reinterpret_cast<std::uintptr_t>(&name);
    for (std::size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<char>(mix >> (i * 7));
  }
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  name.assign(kTemporaryPrefix);
  for (const char b : bytes) name += kLetters[static_cast<unsigned char>(b) % 36];
}

// Another temporary name, made in place: what a child may do.
void next_name(std::string& name) {
  for (std::size_t i = name.size(); i-- > sizeof kTemporaryPrefix - 1;) {
    if (name[i] != 'z') {
      name[i] = name[i] == '9' ? 'a' : static_cast<char>(name[i] + 1);
      return;
    }
    name[i] = '0';
  }
}

// Gives `fd` the mode of `like` and, as far as this process may, its
// owner and group: root any owner, anyone else a group of their own for a
// file they own. Nothing is asked that would be refused, so a service
// whose system calls are filtered is never stopped by one.
void take_after(int fd, int like) {
  struct stat old {
  }, now{};
  if (::fstat(like, &old) != 0 || ::fstat(fd, &now) != 0) return;
  if (::geteuid() == 0) {
    // A file system without owners keeps this process's.
    if (old.st_uid != now.st_uid || old.st_gid != now.st_gid) {
      [[maybe_unused]] const int refused = ::fchown(fd, old.st_uid, old.st_gid);
    }
  } else if (old.st_gid != now.st_gid) {
    gid_t groups[256];
    const int n = ::getgroups(256, groups);
    if (old.st_gid == ::getegid() ||
        std::find(groups, groups + std::max(n, 0), old.st_gid) != groups + std::max(n, 0)) {
      [[maybe_unused]] const int refused = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    }
  }
  // After the owner: a change of owner clears the set-id bits.
  ::fchmod(fd, old.st_mode & 07777);
}

// Whether the unnamed file `fd` can be given a name later: through
// /proc/self/fd, which is not there in every root (a chroot, a service's
// empty root).
bool can_name(int fd) {
  char proc[40] = "/proc/self/fd/";
  const std::string number = std::to_string(fd);
  std::copy(number.begin(), number.end(), proc + 14);
  struct stat by_proc {
  }, by_fd{};
  return ::stat(proc, &by_proc) == 0 && ::fstat(fd, &by_fd) == 0 &&
         by_proc.st_ino == by_fd.st_ino && by_proc.st_dev == by_fd.st_dev;
}

// Links the unnamed file `fd` as `name` in `directory`: with AT_EMPTY_PATH
// where the kernel lets this process, else through /proc. Only calls that
// are safe in a child of a fork.
int link_unnamed(int fd, int directory, const char* name) {
  if (::linkat(fd, "", directory, name, AT_EMPTY_PATH) == 0) return 0;
  char proc[40] = "/proc/self/fd/";
  char digits[16];
  int n = 0;
  for (unsigned v = static_cast<unsigned>(fd); n == 0 || v != 0; v /= 10)
    digits[n++] = '0' + v % 10;
  for (int i = 0; i < n; ++i) proc[14 + i] = digits[n - 1 - i];
  proc[14 + n] = '\0';
  return ::linkat(AT_FDCWD, proc, directory, name, AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

}  // namespace

OpenResult PosixHost::open_write_existing(const std::string& path) {
  const std::string native = native_path(path);
  const int fd = restarted([&] { return ::open(native.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC); });
  if (fd >= 0) return {0, fd, false};
  return {errno == ENOENT ? refine_missing(native) : errno, -1};
}

PosixHost::Replacement* PosixHost::replacement(Handle h) {
  if (h < 0) return nullptr;
  const auto it = std::find_if(replacements_.begin(), replacements_.end(),
                               [h](const Replacement& r) { return r.handle == h; });
  return it == replacements_.end() ? nullptr : &*it;
}

void PosixHost::drop(Replacement& r) {
  if (r.named && !r.placed) ::unlinkat(r.directory, r.temporary.c_str(), 0);
  if (r.directory >= 0) ::close(r.directory);
  r = Replacement{};
}

ReplacementResult PosixHost::open_replacement(const std::string& path, Handle like) {
  const auto free_place = std::find_if(replacements_.begin(), replacements_.end(),
                                       [](const Replacement& r) { return r.handle < 0; });
  // Never met: a run makes one replacement for each of its bulletins.
  if (free_place == replacements_.end()) return {EMFILE, -1, {}};
  Replacement r;
  if (const int error = resolve(native_path(path), r.directory, r.name); error != 0) {
    if (r.directory >= 0) ::close(r.directory);
    return {error, -1, {}};
  }
  ReplacementResult result;
  result.replaces = identity_at(r.directory, r.name);
  if (result.replaces.error == 0 && result.replaces.kind == FileKind::kDirectory) {
    ::close(r.directory);
    return {EISDIR, -1, {}};
  }
  fill_random(r.temporary);
  int fd = restarted([&] {
    return ::openat(r.directory, ".", O_TMPFILE | O_WRONLY | O_NOCTTY | O_CLOEXEC, 0666);
  });
  if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR) {
    const int error = errno;
    ::close(r.directory);
    return {error, -1, {}};
  }
  if (fd >= 0 && !can_name(fd)) {
    ::close(fd);
    fd = -1;
  }
  // A file system without unnamed files, or a root without /proc: the
  // file has its temporary name from the start.
  for (int tries = 0; fd < 0 && tries < kNamingTries; ++tries) {
    fd = restarted([&] {
      return ::openat(r.directory, r.temporary.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    });
    if (fd >= 0) {
      r.named = true;
    } else if (errno == EEXIST) {
      fill_random(r.temporary);
    } else {
      break;
    }
  }
  if (fd < 0) {
    const int error = errno;
    ::close(r.directory);
    return {error, -1, {}};
  }
  if (like >= 0) take_after(fd, like);
  r.handle = fd;
  *free_place = std::move(r);
  result.handle = fd;
  return result;
}

namespace {

// Whether `name` in `directory` is the file open as `fd`.
bool is_ours(int directory, const std::string& name, int fd) {
  struct stat at {
  }, open{};
  return ::fstatat(directory, name.c_str(), &at, AT_SYMLINK_NOFOLLOW) == 0 &&
         ::fstat(fd, &open) == 0 && at.st_ino == open.st_ino && at.st_dev == open.st_dev;
}

// Names every replacement, in order: each unnamed one takes its temporary
// name first, then each is renamed over its name. On a failure, every
// temporary name it gave is taken away again. Only calls that are safe in
// a child of a fork, and nothing allocated.
template <typename Place>
PlaceResult name_all(Place* const* places, std::size_t count) {
  auto unlink_given = [&](std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; ++k) {
      if (!places[k]->named) ::unlinkat(places[k]->directory, places[k]->temporary.c_str(), 0);
    }
  };
  for (std::size_t i = 0; i < count; ++i) {
    Place& p = *places[i];
    if (p.named) continue;
    int error = EEXIST;
    for (int tries = 0; error == EEXIST && tries < kNamingTries; ++tries) {
      error = link_unnamed(p.handle, p.directory, p.temporary.c_str());
      if (error == EEXIST) next_name(p.temporary);
    }
    if (error != 0) {
      unlink_given(0, i);
      return {error, i, false};
    }
  }
  for (std::size_t i = 0; i < count; ++i) {
    Place& p = *places[i];
    if (::renameat(p.directory, p.temporary.c_str(), p.directory, p.name.c_str()) != 0) {
      const int error = errno;
      unlink_given(i, count);
      return {error, i, false};
    }
  }
  return {};
}

}  // namespace

PlaceResult PosixHost::put_in_place(const Handle* handles, std::size_t count) {
  Replacement* places[4] = {};
  if (count > 4) return {EINVAL, 0, false};
  for (std::size_t i = 0; i < count; ++i) {
    places[i] = replacement(handles[i]);
    if (places[i] == nullptr) return {EBADF, i, false};
    if (restarted([&] { return ::fsync(handles[i]); }) != 0) return {errno, i, true};
  }
  // The names are given by a child of this process, which holds every
  // signal it can: were this process killed meanwhile, the child still
  // ends what it began, so no temporary name is left. Without a child to
  // be had, this process names them itself with the signals held.
  sigset_t all, before;
  ::sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, &before);
  PlaceResult result;
  int ends[2] = {-1, -1};
  pid_t child = -1;
  if (::pipe2(ends, O_CLOEXEC) == 0) child = ::fork();
  if (child == 0) {
    const PlaceResult named = name_all(places, count);
    const ssize_t told = ::write(ends[1], &named, sizeof named);
    ::_exit(told == static_cast<ssize_t>(sizeof named) ? 0 : 1);
  }
  if (child < 0) {
    result = name_all(places, count);
  } else {
    ::close(ends[1]);
    ends[1] = -1;
    PlaceResult told;
    const int got =
        restarted([&] { return static_cast<int>(::read(ends[0], &told, sizeof told)); });
    int status = 0;
    restarted([&] { return static_cast<int>(::waitpid(child, &status, 0)); });
    // A child killed before it told has left a temporary name or not; one
    // that is still this file goes below.
    result = got == static_cast<int>(sizeof told) ? told : PlaceResult{ECHILD, 0, false};
  }
  for (const int fd : ends) {
    if (fd >= 0) ::close(fd);
  }
  for (std::size_t i = 0; i < count; ++i) {
    Replacement& r = *places[i];
    if (result.error != 0 && is_ours(r.directory, r.temporary, r.handle)) {
      ::unlinkat(r.directory, r.temporary.c_str(), 0);
    }
    // Renamed or taken away: the temporary name is no longer this file's.
    r.placed = true;
  }
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  if (result.error != 0) return result;
  // The renames reach the disk with their directories.
  for (std::size_t i = 0; i < count; ++i) {
    const int d = ::openat(places[i]->directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d >= 0) {
      ::fsync(d);
      ::close(d);
    }
  }
  return result;
}

}  // namespace mirzel
