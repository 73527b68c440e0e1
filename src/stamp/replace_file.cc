// The whole-file replace, with Linux system calls.
#include "stamp/replace_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "os/descriptor.h"
#include "os/new_file.h"
#include "os/write_all.h"

namespace mirzel {
namespace {

// What the old file leaves to the new one.
struct Heritage {
  mode_t mode = 0644;
  uid_t uid = static_cast<uid_t>(-1);
  gid_t gid = static_cast<gid_t>(-1);
};

// Gives `fd` the owner, group and mode of `h`, as far as this user may.
int take_heritage(int fd, const Heritage& h) {
  // Best effort: a file system without owners (vfat) keeps this user's,
  // and a group this user is not in stays the one the file was made with.
  const uid_t uid = ::geteuid() == 0 ? h.uid : static_cast<uid_t>(-1);
  [[maybe_unused]] const int owned = ::fchown(fd, uid, h.gid);
  return ::fchmod(fd, h.mode) == 0 ? 0 : errno;
}

// True when the file `base` in `dir` holds exactly `bytes`.
bool holds(int dir, const std::string& base, std::string_view bytes) {
  const Descriptor fd(::openat(dir, base.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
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

}  // namespace

std::string temporary_name(std::string_view base) { return temporary_name(base, "stamp"); }

ReplaceResult replace_file(const std::string& path, std::string_view bytes) {
  const NamePlace place = place_of(path);
  const std::string& base = place.base;
  if (base.empty() || base == "." || base == "..") return {ReplaceEnd::kNotAFile, EISDIR, {}};

  // O_PATH: a directory this user may write and search but not list still
  // takes a stamp.
  const Descriptor dir(::open(place.directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return {ReplaceEnd::kNoDirectory, errno, {}};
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
    if (old.valid() && ::fstat(old.get(), &st) == 0) {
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
    } else if (old.valid() || errno != ENOENT) {
      return {ReplaceEnd::kNoDirectory, errno, {}};
    }
  }

  // Where the new file has its temporary name from the start, every signal
  // waits until it is renamed: none can leave that name.
  NewFile file(dir.get(), temporary_name(base), WhileNamed::kHoldSignals);
  if (file.error() != 0) return {ReplaceEnd::kCreate, file.error(), {}};
  int error = take_heritage(file.fd(), h);
  if (error == 0) error = write_all(file.fd(), bytes).error;
  if (error == 0 && ::fsync(file.fd()) != 0) error = errno;
  if (error != 0) return {ReplaceEnd::kWrite, error, {}};
  if (const int named = file.put_in_place(base); named != 0) {
    return {ReplaceEnd::kName, named, {}};
  }
  // The rename reaches the disk with the directory.
  const Descriptor sync(::open(place.directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (sync.valid()) ::fsync(sync.get());
  return {};
}

}  // namespace mirzel
