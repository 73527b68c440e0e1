// Paths split into their directory and last name, and links followed.
#include "os/path_place.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirzel {
namespace {

// Links of the last name followed at most, as the kernel does.
constexpr int kMaxLinks = 40;

// Opens the directory part of `path`, relative to `from`, for *at calls.
int open_directory(int from, const NamePlace& place, Descriptor& directory) {
  for (;;) {
    directory =
        Descriptor(::openat(from, place.directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (directory.valid()) return 0;
    if (errno != EINTR) return errno;
  }
}

}  // namespace

NamePlace place_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {".", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

int resolve_place(const std::string& path, Descriptor& directory, std::string& name) {
  NamePlace place = place_of(path);
  if (const int error = open_directory(AT_FDCWD, place, directory); error != 0) return error;
  for (int links = 0;; ++links) {
    name = place.base;
    if (name.empty() || name == "." || name == "..") return EISDIR;
    struct stat st {};
    if (::fstatat(directory.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISLNK(st.st_mode)) {
      return 0;
    }
    if (links == kMaxLinks) return ELOOP;
    std::string target(static_cast<std::size_t>(st.st_size) + 1, '\0');
    const ssize_t n = ::readlinkat(directory.get(), name.c_str(), target.data(), target.size());
    if (n < 0) return errno;
    target.resize(static_cast<std::size_t>(n));
    place = place_of(target);
    Descriptor next;
    const int error = open_directory(directory.get(), place, next);
    directory = std::move(next);
    if (error != 0) return error;
  }
}

}  // namespace mirzel
