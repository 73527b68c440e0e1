// Opening a regular file to read, with Linux system calls.
#include "os/regular_file.h"

#include <errno.h>
#include <fcntl.h>

#include <utility>

namespace mirzel {
namespace {

// EISDIR or EINVAL when `st` is not a regular file's, else 0.
int not_regular_error(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return 0;
  return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
}

}  // namespace

RegularFile open_regular(const char* path) {
  RegularFile f;
  struct stat looked {};
  if (::stat(path, &looked) != 0) {
    f.error = errno;
    return f;
  }
  if ((f.error = not_regular_error(looked)) != 0) {
    f.not_regular = true;
    return f;
  }
  Descriptor fd(::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid() || ::fstat(fd.get(), &f.st) != 0) {
    f.error = errno;
    return f;
  }
  if ((f.error = not_regular_error(f.st)) != 0) {
    f.not_regular = true;
    return f;
  }
  f.fd = std::move(fd);
  return f;
}

}  // namespace mirzel
