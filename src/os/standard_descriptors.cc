// Filling closed standard descriptors with /dev/null.
#include "os/standard_descriptors.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace mirzel {

int fill_standard_descriptors() noexcept {
  // One look at the three: a closed one is POLLNVAL.
  struct pollfd standard[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  if (::poll(standard, 3, 0) < 0) return errno;
  for (int fd = 0; fd <= 2; ++fd) {
    if ((standard[fd].revents & POLLNVAL) == 0) continue;
    const int null_fd = ::open("/dev/null", O_RDWR);
    if (null_fd < 0) return errno;
    // The lower descriptors are open by now, so the open lands on fd;
    // move it there all the same should the system hand out another.
    if (null_fd != fd) {
      const int moved = ::dup2(null_fd, fd) < 0 ? errno : 0;
      ::close(null_fd);
      if (moved != 0) return moved;
    }
  }
  return 0;
}

}  // namespace mirzel
