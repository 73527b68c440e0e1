// binkd's log, read from its end: the newest session with a node that
// binkd ended OK, and the local time it ended, with the year its lines
// leave out put back.
#ifndef MIRZEL_STAMP_BINKD_LOG_H_
#define MIRZEL_STAMP_BINKD_LOG_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "stamp/stamp.h"

namespace mirzel {

// A FidoNet-style address, zone:net/node[.point][@domain].
struct FtnAddress {
  int zone = 0;
  int net = 0;
  int node = 0;
  int point = 0;       // 0 when none is written
  std::string domain;  // lower case; empty when none is written
};

// The address `text` spells (each number 0 to 65535, a domain of letters,
// digits, '.', '-' and '_'), or none.
std::optional<FtnAddress> parse_ftn_address(std::string_view text);

// True when `logged` is the node `wanted` names: the same four numbers,
// and the same domain (either case) unless `wanted` names none.
bool same_node(const FtnAddress& wanted, const FtnAddress& logged);

// The line binkd writes when a session ends:
//   "+ 21 Dec 02:15:07 [12345] done (to 1:2/3@fidonet, OK, S/R: 0/1 (0/1234 bytes))"
// with "to" for a call binkd made, "from" for one it answered.
struct SessionEnd {
  LocalTime when;  // no year and no weekday: the line has neither
  bool outgoing = false;
  bool ok = false;                    // "OK", not "failed"
  std::optional<FtnAddress> address;  // none for "?" (never learnt)
};

// The session end `line` (without its LF; a CR before it is allowed)
// records, or none when it is another line or is malformed.
std::optional<SessionEnd> parse_session_end(std::string_view line);

// `when` (month, day and time of day) in the latest year that does not put
// it after `now`; a 29 February goes back to the latest leap year.
LocalTime in_latest_year(LocalTime when, const LocalTime& now);

// Reads up to `into.size()` bytes of the log at `offset`; gives the count
// read (0 at the end), or minus an errno.
using ReadAt = std::function<std::int64_t(std::uint64_t offset, std::span<char> into)>;

// Each read asks for this much, from the end backwards.
inline constexpr std::size_t kBlockSize = 64 * 1024;

struct LogScan {
  std::optional<LocalTime> when;  // the end of the newest OK session with the node
  std::string line;               // the line it was read from
  int error = 0;                  // the errno of a read that failed
  bool shrank = false;            // the log was cut shorter while it was read
  std::uint64_t reads = 0;        // the reads asked for
  std::uint64_t bytes_read = 0;   // the bytes they gave
};

// The newest session in the first `size` bytes of a log that binkd ended
// OK with any of `nodes`, found by reading whole lines from the end
// backwards, so the cost follows the bytes after that line and not the
// size of the log. A last line with no LF yet (binkd still writing it) is
// not read, nor are lines too long to be binkd's. The year comes from
// in_latest_year with `now`.
LogScan newest_session(std::uint64_t size, const ReadAt& read_at, std::span<const FtnAddress> nodes,
                       const LocalTime& now);

}  // namespace mirzel

#endif  // MIRZEL_STAMP_BINKD_LOG_H_
