// A file that a tool reads only when it is a regular one, opened so that
// no name can make it open anything else: what the name leads to is looked
// at before the open (no device or FIFO is opened for it: a serial line,
// a tape or a watchdog acts on the open itself), the open neither waits nor
// takes a terminal, and the descriptor is looked at again, so a name
// swapped since the look is refused too.
#ifndef MIRZEL_OS_REGULAR_FILE_H_
#define MIRZEL_OS_REGULAR_FILE_H_

#include <sys/stat.h>

#include "os/descriptor.h"

namespace mirzel {

struct RegularFile {
  // 0, or the errno of the look or the open; EISDIR for a directory and
  // EINVAL for anything else that is not a regular file (`not_regular`).
  int error = 0;
  bool not_regular = false;
  Descriptor fd;      // open for reading when `error` is 0
  struct stat st {};  // the descriptor's, when `error` is 0
};

RegularFile open_regular(const char* path);

}  // namespace mirzel

#endif  // MIRZEL_OS_REGULAR_FILE_H_
