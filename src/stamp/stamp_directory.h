// The directory a stamp goes into, reached without following a symbolic
// link that another user planted, and who besides root may change it.
#ifndef MIRZEL_STAMP_STAMP_DIRECTORY_H_
#define MIRZEL_STAMP_STAMP_DIRECTORY_H_

#include <sys/types.h>

#include <string>

#include "os/descriptor.h"

namespace mirzel {

// A symbolic link is followed on the way only when root or this process's
// user owns it, as the kernel's protected_symlinks has it in sticky
// directories, but everywhere: a link another user planted must not steer
// where a stamp goes.
struct StampDirectory {
  Descriptor fd;  // O_PATH, when it was reached
  uid_t owner = 0;
  gid_t group = 0;
  mode_t mode = 0;
  // When it was not reached: the errno of the part of the path that could
  // not be opened (ENOENT, ENOTDIR, EACCES, ELOOP ...), or ELOOP with
  // `link` set for a link of another user: its path as walked, its target
  // and its owner.
  int error = 0;
  std::string link;
  std::string target;
  uid_t link_owner = 0;
};

// Opens `path` (relative to the working directory unless it begins with
// '/') one name at a time, each without following a link but as above,
// at most 40 links in all.
StampDirectory open_stamp_directory(const std::string& path);

// Who may change the entries of a directory, besides root.
enum class DirectoryWriters {
  kRootOnly,  // root alone, or others only under the sticky bit
  kItsOwner,  // its owner, a user other than root (and maybe more)
  kOthers,    // root owns it, yet a group other than root's or all may write it
};
DirectoryWriters writers_of(const StampDirectory& dir);

// What the link `name` in the directory `dir` points to ("" for the link
// that `dir` is, opened O_PATH | O_NOFOLLOW); empty when it cannot be read.
std::string link_target(int dir, const char* name);

}  // namespace mirzel

#endif  // MIRZEL_STAMP_STAMP_DIRECTORY_H_
