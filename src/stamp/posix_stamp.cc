// Local time and binkd's log, with Linux system calls.
#include "stamp/posix_stamp.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "os/descriptor.h"

namespace mirzel {
namespace {

LocalTime from_tm(const struct tm& tm) {
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
          tm.tm_min,         tm.tm_sec,     tm.tm_wday};
}

}  // namespace

LocalTime local_now() {
  ::tzset();
  const time_t now = ::time(nullptr);
  struct tm tm {};
  ::localtime_r(&now, &tm);
  return from_tm(tm);
}

std::optional<LocalTime> local_time_of(const AtTime& at) {
  ::tzset();
  struct tm tm {};
  if (at.epoch_seconds) {
    const time_t when = static_cast<time_t>(*at.epoch_seconds);
    if (::localtime_r(&when, &tm) == nullptr) return std::nullopt;
  } else {
    tm.tm_year = at.local.year - 1900;
    tm.tm_mon = at.local.month - 1;
    tm.tm_mday = at.local.day;
    tm.tm_hour = at.local.hour;
    tm.tm_min = at.local.minute;
    tm.tm_sec = at.local.second;
    tm.tm_isdst = -1;
    // mktime moves a time that a clock change skips; such a time was never
    // shown by the clock, so it is refused.
    errno = 0;
    if (::mktime(&tm) == static_cast<time_t>(-1) && errno != 0) return std::nullopt;
    if (tm.tm_hour != at.local.hour || tm.tm_min != at.local.minute || tm.tm_mday != at.local.day) {
      return std::nullopt;
    }
  }
  const LocalTime t = from_tm(tm);
  if (t.year < 1000 || t.year > 9999) return std::nullopt;
  return t;
}

BinkdRead read_binkd_log(const std::string& path, std::span<const FtnAddress> nodes,
                         const LocalTime& now) {
  BinkdRead result;
  // O_NONBLOCK: a FIFO put in the log's place must not hang the stamp.
  const Descriptor log(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  const int fd = log.get();
  if (fd < 0) {
    result.open_error = errno;
    return result;
  }
  const ReadAt read_at = [fd](std::uint64_t offset, std::span<char> into) -> std::int64_t {
    for (;;) {
      const ssize_t n = ::pread(fd, into.data(), into.size(), static_cast<off_t>(offset));
      if (n >= 0) return n;
      if (errno != EINTR) return -errno;
    }
  };
  // A log that logrotate's copytruncate empties while it is read is read
  // again from its new end; a few times bound a log that keeps shrinking.
  for (int attempt = 0; attempt < 3; ++attempt) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      result.open_error = errno;
      break;
    }
    if (!S_ISREG(st.st_mode)) {
      result.open_error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
      break;
    }
    result.size = static_cast<std::uint64_t>(st.st_size);
    result.scan = newest_session(result.size, read_at, nodes, now);
    if (!result.scan.shrank) break;
  }
  return result;
}

std::optional<std::uint64_t> file_size(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace mirzel
