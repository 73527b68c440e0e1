// Reading stamps.conf with Linux system calls.
#include "stamp/steering_file.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

namespace mirzel {
namespace {

std::string name_of(uid_t uid) {
  struct passwd entry {};
  struct passwd* found = nullptr;
  char buffer[4096];
  if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
    return found->pw_name;
  }
  return "uid " + std::to_string(uid);
}

}  // namespace

SteeringFile read_steering_file(const std::string& path, std::size_t max) {
  SteeringFile f;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    f.error = errno;
    return f;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    f.error = errno;
  } else if (!S_ISREG(st.st_mode)) {
    f.error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  } else if (static_cast<std::uint64_t>(st.st_size) > max) {
    f.error = EFBIG;
  } else if (::geteuid() == 0 && (st.st_uid != 0 || (st.st_mode & S_IWOTH) != 0 ||
                                   ((st.st_mode & S_IWGRP) != 0 && st.st_gid != 0))) {
    f.foreign = true;
    f.owner = name_of(st.st_uid);
  }
  char block[4096];
  while (f.error == 0 && !f.foreign) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) f.error = errno;
    if (n <= 0) break;
    if (f.bytes.size() + static_cast<std::size_t>(n) > max) {
      f.error = EFBIG;
      break;
    }
    f.bytes.append(block, static_cast<std::size_t>(n));
  }
  if (f.error != 0) f.bytes.clear();
  ::close(fd);
  return f;
}

}  // namespace mirzel
