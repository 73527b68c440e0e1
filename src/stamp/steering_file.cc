// Reading stamps.conf with Linux system calls.
#include "stamp/steering_file.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include "os/regular_file.h"
#include "os/users.h"

namespace mirzel {

SteeringFile read_steering_file(const std::string& path, std::size_t max) {
  SteeringFile f;
  const RegularFile file = open_regular(path.c_str());
  const struct stat& st = file.st;
  if (file.error != 0) {
    f.error = file.error;
    return f;
  }
  // A file that is too long is refused on its size before its owner is looked at: EFBIG keeps the
  // loop below from running, and `foreign` stays false.
  if (static_cast<std::uint64_t>(st.st_size) > max) {
    f.error = EFBIG;
  } else if (::geteuid() == 0 && (st.st_uid != 0 || (st.st_mode & S_IWOTH) != 0 ||
                                  ((st.st_mode & S_IWGRP) != 0 && st.st_gid != 0))) {
    f.foreign = true;
    f.owner = user_name(st.st_uid);
    return f;
  }
  char block[4096];
  while (f.error == 0) {
    const ssize_t n = ::read(file.fd.get(), block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) f.error = errno;
    if (n <= 0) break;
    // The length is checked again because the file may grow after the stat. Exactly `max` bytes
    // are still accepted.
    if (f.bytes.size() + static_cast<std::size_t>(n) > max) {
      f.error = EFBIG;
      break;
    }
    f.bytes.append(block, static_cast<std::size_t>(n));
  }
  // A failure midway leaves a part of the file, which must not pass for the whole.
  if (f.error != 0) f.bytes.clear();
  return f;
}

}  // namespace mirzel
