// The system's side of mirzel-stamp other than the write and the records:
// the local time and a file's size.
#ifndef MIRZEL_STAMP_POSIX_STAMP_H_
#define MIRZEL_STAMP_POSIX_STAMP_H_

#include <cstdint>
#include <optional>
#include <string>

#include "stamp/mailer.h"
#include "stamp/stamp.h"

namespace mirzel {

// Now, in the time zone the environment names (TZ), as localtime(3) has it.
LocalTime local_now();

// The local time of `seconds` since 1970 (UTC), as localtime(3) has it, or
// none when it cannot say.
std::optional<LocalTime> local_time_at(std::int64_t seconds);

// The seconds since 1970 (UTC) of the local time `t`, as mktime(3) has
// them, so that a change of the clock between two times counts as the
// time that passed, not as the hour it skipped or showed twice; none when
// it cannot say.
std::optional<std::int64_t> seconds_of_local(const LocalTime& t);

// The clock of this process: now and local_time_at.
Clock local_clock();

// The local time `at` names: "@SECONDS" through localtime(3), the other
// form as written once mktime(3) confirms that it exists (a clock change
// skips some); none when it does not, or when its year is not 1000 to
// 9999.
std::optional<LocalTime> local_time_of(const AtTime& at);

// The size of the file at `path`, or none when it cannot be looked at.
std::optional<std::uint64_t> file_size(const std::string& path);

}  // namespace mirzel

#endif  // MIRZEL_STAMP_POSIX_STAMP_H_
