// ENiGMA's log, logs/enigma-bbs.log: one JSON object a line, newest last.
// A call its binkp mailer made that ended well is
//   {"level":30,"addr":"21:1/100@fsxnet",...,
//    "msg":"[BinkP/Caller] Session complete","time":"2026-05-03T18:28:06.123Z",...}
// with the time in UTC. Calls it answers log only the remote's IP address,
// so they tell no node.
#ifndef MIRZEL_STAMP_ENIGMA_LOG_H_
#define MIRZEL_STAMP_ENIGMA_LOG_H_

#include <cstdint>
#include <string_view>

#include "stamp/log_lines.h"

namespace mirzel {

struct SessionQuery;
struct Clock;

// True when `line` is one of ENiGMA's log lines: a JSON object with a
// string "msg" and a "time" of the form it writes.
bool is_enigma_line(std::string_view line);

// The newest call to a node of `query` that ended in "Session complete",
// in the first `size` bytes of ENiGMA's log, its time made local by
// `clock`; read from the end backwards.
LogScan newest_enigma_session(std::uint64_t size, const ReadAt& read_at, const SessionQuery& query,
                              const Clock& clock);

}  // namespace mirzel

#endif  // MIRZEL_STAMP_ENIGMA_LOG_H_
