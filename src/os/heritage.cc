// Owner, group and mode handed on to a new file.
#include "os/heritage.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace mirzel {
namespace {

// Whether this process may give a file it owns the group `gid`.
bool in_group(gid_t gid) {
  if (gid == ::getegid()) return true;
  gid_t groups[256];
  const int n = std::max(::getgroups(256, groups), 0);
  return std::find(groups, groups + n, gid) != groups + n;
}

}  // namespace

Heritage heritage_of(const struct stat& st) {
  return {static_cast<mode_t>(st.st_mode & 07777), st.st_uid, st.st_gid};
}

int take_after(int fd, const Heritage& h) {
  struct stat now {};
  if (::fstat(fd, &now) != 0) return errno;
  const uid_t uid = ::geteuid() == 0 && h.uid != static_cast<uid_t>(-1) && h.uid != now.st_uid
                        ? h.uid
                        : static_cast<uid_t>(-1);
  gid_t gid =
      h.gid != static_cast<gid_t>(-1) && h.gid != now.st_gid ? h.gid : static_cast<gid_t>(-1);
  if (gid != static_cast<gid_t>(-1) && ::geteuid() != 0 && !in_group(gid))
    gid = static_cast<gid_t>(-1);
  if (uid != static_cast<uid_t>(-1) || gid != static_cast<gid_t>(-1)) {
    // Best effort, as the file system allows.
    [[maybe_unused]] const int refused = ::fchown(fd, uid, gid);
  }
  return ::fchmod(fd, h.mode) == 0 ? 0 : errno;
}

}  // namespace mirzel
