// Closing an owned descriptor.
#include "os/descriptor.h"

#include <errno.h>
#include <unistd.h>

namespace mirzel {

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

Descriptor::~Descriptor() {
  if (fd_ >= 0) ::close(fd_);
}

int Descriptor::release() noexcept {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

int Descriptor::close() noexcept {
  const int fd = release();
  if (fd < 0) return EBADF;
  // Linux frees the number whatever close(2) returns, EINTR included: a
  // second close could take another file's.
  return ::close(fd) == 0 ? 0 : errno;
}

}  // namespace mirzel
