// What a replaced file hands on to the new file that takes its place: its
// mode, and its owner and group as far as this process may set them.
#ifndef MIRZEL_OS_HERITAGE_H_
#define MIRZEL_OS_HERITAGE_H_

#include <sys/types.h>

struct stat;

namespace mirzel {

struct Heritage {
  mode_t mode = 0644;  // permission bits, set-id and sticky bits included
  uid_t uid = static_cast<uid_t>(-1);
  gid_t gid = static_cast<gid_t>(-1);
};

// The mode (07777 of it), owner and group of the file that stat(2) saw.
Heritage heritage_of(const struct stat& st);

// Gives the open file `fd` the owner and group of `h` as far as this
// process may: root any owner, anyone else a group of their own. Nothing
// is asked that would be refused or change nothing, so a service whose
// system calls are filtered is never stopped by one; a file system without
// owners keeps the ones it gives. Then the mode, after the owner since a
// change of owner clears the set-id bits. Returns 0, or the errno of the
// change of mode. Safe in a child of a fork: nothing is allocated.
int take_after(int fd, const Heritage& h);

}  // namespace mirzel

#endif  // MIRZEL_OS_HERITAGE_H_
