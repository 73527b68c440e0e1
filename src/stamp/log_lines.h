// A mailer's log read from its end backwards, a block at a time, one whole
// line after another: the newest entry is last, so the cost follows the
// bytes after the entry looked for and not the size of the log.
#ifndef MIRZEL_STAMP_LOG_LINES_H_
#define MIRZEL_STAMP_LOG_LINES_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "stamp/stamp.h"

namespace mirzel {

// Reads up to `into.size()` bytes of the log at `offset`; gives the count
// read (0 at the end), or minus an errno.
using ReadAt = std::function<std::int64_t(std::uint64_t offset, std::span<char> into)>;

// Each read asks for this much, from the end backwards.
inline constexpr std::size_t kLogBlockSize = 64 * 1024;

// What a scan of one log found, and what it cost.
struct LogScan {
  std::optional<LocalTime> when;  // the end of the newest session that counts
  std::string line;               // the line it was read from, without its LF
  int error = 0;                  // the errno of a read that failed
  bool shrank = false;            // the log was cut shorter while it was read
  bool too_large = false;         // larger than the mailer writes it: not read
  std::uint64_t reads = 0;        // the reads asked for
  std::uint64_t bytes_read = 0;   // the bytes they gave
};

// Called with each whole line of the log (without its LF; a CR before it
// stays) from the last to the first, and the offset of its first byte;
// true ends the scan.
using LineVisitor = std::function<bool(std::string_view line, std::uint64_t offset)>;

// Asked before each block is read, with the offset the block ends at:
// true when nothing before it can change what the scan finds, which ends
// the scan.
using ScanHorizon = std::function<bool(std::uint64_t offset)>;

// Hands the whole lines of the first `size` bytes of a log to `visit`,
// the last first, until it or `far_enough` (when given) says stop, or the
// first line was handed on. The bytes after the last LF (a line the
// mailer is still writing) are no line, and a line longer than `longest`
// bytes is passed over without being held. Fills in the error, shrank and
// cost of `scan`; a failed or short read ends the scan.
void read_lines_backward(std::uint64_t size, const ReadAt& read_at, std::size_t longest,
                         const LineVisitor& visit, LogScan& scan,
                         const ScanHorizon& far_enough = {});

// The time of the session a line ends, when it is one that counts; none
// for any other line.
using SessionTime = std::function<std::optional<LocalTime>(std::string_view line)>;

// The scan of a log whose newest line that `time_of` gives a time for is
// the session that counts: read_lines_backward over the first `size`
// bytes, stopped at that line, its time and its bytes in the scan.
LogScan newest_timed_line(std::uint64_t size, const ReadAt& read_at, std::size_t longest,
                          const SessionTime& time_of);

}  // namespace mirzel

#endif  // MIRZEL_STAMP_LOG_LINES_H_
