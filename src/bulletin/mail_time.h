// The time of a network's most recent mail run, cut from the first
// non-empty line of its log.
#ifndef MIRZEL_BULLETIN_MAIL_TIME_H_
#define MIRZEL_BULLETIN_MAIL_TIME_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace mirzel {

struct NetEntry;
class RunContext;

// LOG.KIND as the run takes it: 'P' or 'R' for a kind that names one,
// compared whole after upper-casing; 0 for any other kind, which cuts no
// time.
char log_kind_of(std::string_view log_kind);

// Cuts the time text from a log's line by its kind. Kind "P": the last 24
// bytes (all when shorter). Kind "R": the last 17 bytes (all when
// shorter), less the final byte when there are 17. Any other kind gives
// the empty text. The result is a part of `log_line`.
std::string_view cut_time(std::string_view log_line, std::string_view log_kind);

// Reads a network's mail-run time: opens the log of `entry`, the entry at
// NET.INDEX `net_index`, as file 2, echoes its first non-empty line on the
// console and gives the time text cut from it.
std::string get_time(RunContext& ctx, const NetEntry& entry, std::int16_t net_index);

}  // namespace mirzel

#endif  // MIRZEL_BULLETIN_MAIL_TIME_H_
