// Synchronet BinkIT's record of its sessions, data/binkstats.ini: a section
// for each node and kind of event holding the latest of them, such as
//   [callout success: 1:103/705@fidonet]
//   <TAB>localtime = Jan  3 2024 13:05:11
// rewritten at the end of each run.
#ifndef MIRZEL_STAMP_BINKIT_STATS_H_
#define MIRZEL_STAMP_BINKIT_STATS_H_

#include <cstdint>
#include <string_view>

#include "stamp/log_lines.h"
#include "stamp/stamp.h"

namespace mirzel {

struct SessionQuery;

// binkstats.ini holds a few sections a node; one larger than this is not
// BinkIT's, and is not read.
inline constexpr std::uint64_t kLargestBinkitStats = 16 << 20;

// True when `line` is the header of one of BinkIT's sections:
// "[callout success: ADDR]", "[callout failure: ADDR]",
// "[inbound success: ADDR]" or "[inbound failure: ADDR]".
bool is_binkit_section(std::string_view line);

// The latest "localtime" of the success sections (callout or inbound) of
// the nodes of `query`, in the first `size` bytes of binkstats.ini; the
// whole file is read, since its sections are in no order of time. A
// domain is compared on its first 8 characters, which are all BinkIT
// keeps. A file larger than kLargestBinkitStats is not read (too_large).
LogScan newest_binkit_session(std::uint64_t size, const ReadAt& read_at, const SessionQuery& query);

}  // namespace mirzel

#endif  // MIRZEL_STAMP_BINKIT_STATS_H_
