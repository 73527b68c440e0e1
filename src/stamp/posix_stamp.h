// The system's side of mirzel-stamp other than the write: the local time,
// and binkd's log read from the file system.
#ifndef MIRZEL_STAMP_POSIX_STAMP_H_
#define MIRZEL_STAMP_POSIX_STAMP_H_

#include <optional>
#include <span>
#include <string>

#include "stamp/binkd_log.h"
#include "stamp/stamp.h"

namespace mirzel {

// Now, in the time zone the environment names (TZ), as localtime(3) has it.
LocalTime local_now();

// The local time `at` names: "@SECONDS" through localtime(3), the other
// form as written once mktime(3) confirms that it exists (a clock change
// skips some); none when it does not, or when its year is not 1000 to
// 9999.
std::optional<LocalTime> local_time_of(const AtTime& at);

// The log at `path` scanned with newest_session. `open_error` is the errno
// of an open or fstat that failed (nothing is scanned then). A log cut
// shorter while it is read (copytruncate) is scanned again from its new end.
struct BinkdRead {
  int open_error = 0;
  LogScan scan;
  std::uint64_t size = 0;  // of the log as it was scanned
};
BinkdRead read_binkd_log(const std::string& path, std::span<const FtnAddress> nodes,
                         const LocalTime& now);

// The size of the file at `path`, or none when it cannot be looked at.
std::optional<std::uint64_t> file_size(const std::string& path);

}  // namespace mirzel

#endif  // MIRZEL_STAMP_POSIX_STAMP_H_
