// What a board's callers see, beyond what a run meets: how old the time of
// each network is (--max-age), a bulletin taller than a caller's screen,
// and a bulletin that an export of the shipped write-exports.conf would
// write over.
#ifndef MIRZEL_CHECK_WATCH_H_
#define MIRZEL_CHECK_WATCH_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/board_files.h"
#include "check/check.h"

namespace mirzel {

// The rows a caller's screen of 24 shows at once.
inline constexpr std::uint64_t kScreenHeight = 24;

// The seconds `text` spans: one or more of a number and its unit, s, m, h,
// d or w ("2d", "36h", "1d12h"); none for anything else, or past a
// hundred years.
std::optional<std::int64_t> parse_duration(std::string_view text);

// The rows of a caller's 80-column screen that `bulletin` fills, drawn as
// mirzel-view draws it (a line longer than 80 columns takes two).
std::uint64_t screen_rows(std::string_view bulletin);

// An export of a write-exports.conf: `mirzel-view --to=FORMAT -o NAME`.
struct ExportLine {
  std::string format;
  std::string name;
};

// The exports of the ExecStartPost= lines of `conf`, in order.
std::vector<ExportLine> exports_of(std::string_view conf);

// The exports of write-exports.conf as shipped.
std::vector<ExportLine> shipped_exports();

// Adds the findings of this file to `out`.
void add_watch_findings(std::vector<Finding>& out, const CheckResult& result, BoardFiles& files,
                        const CheckOptions& options);

}  // namespace mirzel

#endif  // MIRZEL_CHECK_WATCH_H_
