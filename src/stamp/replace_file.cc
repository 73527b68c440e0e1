// The whole-file replace, with Linux system calls.
#include "stamp/replace_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <vector>

#include "os/descriptor.h"
#include "os/heritage.h"
#include "os/new_file.h"
#include "os/path_place.h"
#include "os/users.h"
#include "os/write_all.h"
#include "stamp/stamp_directory.h"

namespace mirzel {
namespace {

// True when the file `base` in `dir` holds exactly `bytes`.
bool holds(int dir, const std::string& base, std::string_view bytes) {
  const Descriptor fd(
      ::openat(dir, base.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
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

// Replaces `base` in the directory `dir` (O_PATH) with `bytes`, by the
// identity this process has now.
ReplaceResult replace_in(int dir, const std::string& base, std::string_view bytes) {
  struct stat dir_st {};
  if (::fstat(dir, &dir_st) != 0) return ReplaceResult(ReplaceEnd::kNoDirectory, errno);

  Heritage h;
  h.uid = dir_st.st_uid;
  h.gid = dir_st.st_gid;
  {
    // The file as it stands, looked at through a descriptor of its own, not
    // through what the name leads to.
    const Descriptor old(::openat(dir, base.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (old.valid() && ::fstat(old.get(), &st) == 0) {
      if (S_ISLNK(st.st_mode))
        return ReplaceResult(ReplaceEnd::kLink, ELOOP, link_target(old.get(), ""));
      if (!S_ISREG(st.st_mode)) {
        return ReplaceResult(ReplaceEnd::kNotAFile, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
      }
      h = {static_cast<mode_t>(st.st_mode & 0777), st.st_uid, st.st_gid};
      if (holds(dir, base, bytes)) return ReplaceResult(ReplaceEnd::kUnchanged);
    } else if (old.valid() || errno != ENOENT) {
      return ReplaceResult(ReplaceEnd::kNoDirectory, errno);
    }
  }

  // Where the new file has its temporary name from the start, every signal
  // waits until it is renamed: none can leave that name.
  NewFile file(dir, temporary_name(base), WhileNamed::kHoldSignals);
  if (file.error() != 0) return ReplaceResult(ReplaceEnd::kCreate, file.error());
  int error = take_after(file.fd(), h);
  if (error == 0) error = write_all(file.fd(), bytes).error;
  if (error == 0 && ::fsync(file.fd()) != 0) error = errno;
  if (error != 0) return ReplaceResult(ReplaceEnd::kWrite, error);
  if (const int named = file.put_in_place(base); named != 0) {
    // The temporary name was there for another (EEXIST) or gone (ENOENT)
    // each time it was tried: someone who may write the directory took it
    // away or replaced it, unless the directory itself was removed.
    struct stat now {};
    const bool removed = ::fstat(dir, &now) == 0 && now.st_nlink == 0;
    if (named == ENOENT && removed) return ReplaceResult(ReplaceEnd::kNoDirectory, ENOENT);
    if (named == EEXIST || named == ENOENT) return ReplaceResult(ReplaceEnd::kNameTaken, named);
    return ReplaceResult(ReplaceEnd::kName, named);
  }
  // Another user who may write the directory can swap the temporary name
  // for a link of theirs between its making and the rename; then that link
  // is at the name now.
  struct stat now {};
  if (::fstatat(dir, base.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(now.st_mode)) {
    return ReplaceResult(ReplaceEnd::kRaced, 0,
                         S_ISLNK(now.st_mode) ? link_target(dir, base.c_str()) : "");
  }
  return {};
}

}  // namespace

std::string temporary_name(std::string_view base) { return temporary_name(base, "stamp"); }

ReplaceResult replace_file(const std::string& path, std::string_view bytes) {
  const NamePlace place = place_of(path);
  const std::string& base = place.base;
  if (base.empty() || base == "." || base == "..")
    return ReplaceResult(ReplaceEnd::kNotAFile, EISDIR);

  const StampDirectory dir = open_stamp_directory(place.directory);
  if (!dir.fd.valid()) {
    ReplaceResult r(dir.link.empty() ? ReplaceEnd::kNoDirectory : ReplaceEnd::kForeignLink,
                    dir.error);
    r.link = dir.link;
    r.link_target = dir.target;
    r.user = dir.link_owner;
    return r;
  }
  std::optional<ActingAs> acting;
  if (::geteuid() == 0) {
    switch (writers_of(dir)) {
      case DirectoryWriters::kRootOnly: break;
      case DirectoryWriters::kOthers: {
        ReplaceResult r(ReplaceEnd::kOthersWrite, EPERM);
        r.mode = dir.mode;
        return r;
      }
      case DirectoryWriters::kItsOwner:
        acting.emplace(user_with_id(dir.owner).value_or(User{"", dir.owner, dir.group}));
        if (acting->error() != 0) {
          ReplaceResult r(ReplaceEnd::kActAs, acting->error());
          r.user = dir.owner;
          return r;
        }
        break;
    }
  }
  return replace_in(dir.fd.get(), base, bytes);
}

}  // namespace mirzel
