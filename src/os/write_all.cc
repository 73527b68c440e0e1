// write(2) in a loop.
#include "os/write_all.h"

#include <errno.h>
#include <unistd.h>

namespace mirzel {

// Each write starts at w.taken and asks for what is left, so a partial write resumes without a
// gap.
Written write_all(int fd, std::string_view bytes, StopAsked stop) noexcept {
  Written w;
  while (w.taken < bytes.size()) {
    const ssize_t r = ::write(fd, bytes.data() + w.taken, bytes.size() - w.taken);
    if (r < 0) {
      if (errno == EINTR && (stop == nullptr || !stop())) continue;
      w.error = errno;
      break;
    }
    if (r == 0) break;
    w.taken += static_cast<std::size_t>(r);
    // Not asked once the last byte is taken, so a complete write keeps error 0.
    if (w.taken < bytes.size() && stop != nullptr && stop()) {
      w.error = EINTR;
      break;
    }
  }
  return w;
}

}  // namespace mirzel
