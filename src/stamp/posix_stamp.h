// The system's side of mirzel-stamp: the local time, and replacing a file
// whole in one rename.
#ifndef MIRZEL_STAMP_POSIX_STAMP_H_
#define MIRZEL_STAMP_POSIX_STAMP_H_

#include <string>
#include <string_view>

#include "stamp/stamp.h"

namespace mirzel {

// Now, in the time zone the environment names (TZ), as localtime(3) has it.
LocalTime local_now();

// Replaces the file at `path` (a symbolic link's target, when it is one)
// with `bytes`: written to a new file in the same directory, synced, and
// renamed over it, so a reader sees the old bytes or the new ones, never
// a part. The new file keeps the old one's mode (and, for root, its
// owner). Returns 0 or the errno met; nothing is left behind on failure.
int replace_file(const std::string& path, std::string_view bytes);

// The system's words for an errno.
std::string error_text(int error);

}  // namespace mirzel

#endif  // MIRZEL_STAMP_POSIX_STAMP_H_
