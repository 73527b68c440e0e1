// The walk to a stamp's directory, with Linux system calls.
#include "stamp/stamp_directory.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <string_view>

namespace mirzel {
namespace {

// As many links as the kernel follows in one path.
constexpr int kMostLinks = 40;

// The names of `path`, in order, empty ones and "." left out.
std::deque<std::string> names_of(std::string_view path) {
  // The leading slash leaves no trace in the result: "/var//log/./x" and "var/log/x" both give
  // var, log, x, so the caller has to look at it itself. ".." is kept as a name and left to the
  // kernel to resolve.
  std::deque<std::string> names;
  while (!path.empty()) {
    const std::size_t slash = std::min(path.find('/'), path.size());
    const std::string_view name = path.substr(0, slash);
    if (!name.empty() && name != ".") names.emplace_back(name);
    path.remove_prefix(std::min(slash + 1, path.size()));
  }
  return names;
}

}  // namespace

std::string link_target(int dir, const char* name) {
  char target[4096];
  // readlinkat writes no terminating NUL, so the length has to come from its result.
  const ssize_t n = ::readlinkat(dir, name, target, sizeof target);
  return n < 0 ? std::string() : std::string(target, static_cast<std::size_t>(n));
}

StampDirectory open_stamp_directory(const std::string& path) {
  StampDirectory d;
  const uid_t me = ::geteuid();
  const bool rooted = !path.empty() && path.front() == '/';
  Descriptor at(::open(rooted ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  std::string walked = rooted ? "/" : "";
  std::deque<std::string> names = names_of(path);
  int links = 0;
  while (at.valid() && !names.empty()) {
    const std::string name = std::move(names.front());
    names.pop_front();
    // O_PATH with O_NOFOLLOW opens a link itself, so the owner checked and the target read below
    // belong to the same object, even if the name is replaced meanwhile.
    Descriptor next(::openat(at.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!next.valid() || ::fstat(next.get(), &st) != 0) {
      d.error = errno;
      return d;
    }
    if (S_ISLNK(st.st_mode)) {
      const std::string target = link_target(next.get(), "");
      if (st.st_uid != 0 && st.st_uid != me) {
        d.error = ELOOP;
        d.link = walked + name;
        d.target = target;
        d.link_owner = st.st_uid;
        return d;
      }
      if (++links > kMostLinks || target.empty()) {
        d.error = target.empty() ? ENOENT : ELOOP;
        return d;
      }
      std::deque<std::string> more = names_of(target);
      // The target's names go before those still to walk, and a relative target starts at the
      // directory that holds the link, so `at` stays. With a/b/c and b a link to x/y, the names
      // left are x, y and c, looked up from a.
      names.insert(names.begin(), more.begin(), more.end());
      if (target.front() == '/') {
        at = Descriptor(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        // assign, not = "/": g++ 12 at -O3 warns wrongly (-Wrestrict) of that.
        walked.assign(1, '/');
      }
      continue;
    }
    if (!S_ISDIR(st.st_mode)) {
      d.error = ENOTDIR;
      return d;
    }
    at = std::move(next);
    walked += name;
    walked += '/';
  }
  struct stat st {};
  // A starting directory or a "/" that could not be opened ends the loop with `at` invalid and is
  // reported here.
  if (!at.valid() || ::fstat(at.get(), &st) != 0) {
    d.error = errno;
    return d;
  }
  d.fd = std::move(at);
  d.owner = st.st_uid;
  d.group = st.st_gid;
  d.mode = st.st_mode;
  return d;
}

DirectoryWriters writers_of(const StampDirectory& dir) {
  if (dir.owner != 0) return DirectoryWriters::kItsOwner;
  // Tested before the write bits, so a root-owned directory of mode 1777 gives kRootOnly, while
  // 0777 gives kOthers.
  if ((dir.mode & S_ISVTX) != 0) return DirectoryWriters::kRootOnly;
  if ((dir.mode & S_IWOTH) != 0 || ((dir.mode & S_IWGRP) != 0 && dir.group != 0)) {
    return DirectoryWriters::kOthers;
  }
  return DirectoryWriters::kRootOnly;
}

}  // namespace mirzel
