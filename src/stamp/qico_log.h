// qico's log (by default /var/log/ftn/qico.log), newest last, each line
// "DD Mon YY HH:MM:SS NAME[PID]: TEXT" with a two-digit year; a session
// ends with
//   03 Jan 24 13:05:11 binkp[12345]: session with 2:5020/1042 successful [ok]
// or "... session with ADDR failed [REASON]", the address without a domain.
#ifndef MIRZEL_STAMP_QICO_LOG_H_
#define MIRZEL_STAMP_QICO_LOG_H_

#include <cstdint>
#include <string_view>

#include "stamp/log_lines.h"
#include "stamp/stamp.h"

namespace mirzel {

struct SessionQuery;

// True when `line` has the form of every line qico logs.
bool is_qico_line(std::string_view line);

// The newest session with a node of `query` that qico logged successful,
// in the first `size` bytes of its log, read from the end backwards. The
// domains of `query` are not compared (qico writes none); the century
// comes from in_latest_year_ending with `now`.
LogScan newest_qico_session(std::uint64_t size, const ReadAt& read_at, const SessionQuery& query,
                            const LocalTime& now);

}  // namespace mirzel

#endif  // MIRZEL_STAMP_QICO_LOG_H_
