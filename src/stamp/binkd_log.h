// binkd's log, read from its end: the newest session with a node that
// binkd ended OK, and the local time it ended, with the year its lines
// leave out put back.
#ifndef MIRZEL_STAMP_BINKD_LOG_H_
#define MIRZEL_STAMP_BINKD_LOG_H_

#include <cstdint>
#include <optional>
#include <string_view>

#include "stamp/ftn_address.h"
#include "stamp/log_lines.h"
#include "stamp/stamp.h"

namespace mirzel {

struct SessionQuery;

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

// True when `line` has the form of every line binkd logs:
// "M DD Mon HH:MM:SS [PID] TEXT".
bool is_binkd_line(std::string_view line);

// How far before its end a call binkd answered may show its password and
// addresses: a session that moves thousands of files logs them further
// back, and is not counted. It bounds what a scan reads past a call of an
// unsecured node.
inline constexpr std::uint64_t kSessionSpan = 1 << 20;

// The newest session in the first `size` bytes of binkd's log that binkd
// ended OK with a node of `query`, found by reading whole lines from the
// end backwards. A call binkd made counts when it was to the node; one it
// answered when binkd logged "pwd protected session" under its PID (or
// query.unsecured), and the node is the address its end names or one of
// the "addr:" lines under its PID, within kSessionSpan bytes before its
// end. A last line with no LF yet (binkd still writing it) is not read,
// nor are lines too long to be binkd's. The year comes from
// in_latest_year with `now`.
LogScan newest_binkd_session(std::uint64_t size, const ReadAt& read_at, const SessionQuery& query,
                             const LocalTime& now);

}  // namespace mirzel

#endif  // MIRZEL_STAMP_BINKD_LOG_H_
