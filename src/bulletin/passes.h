// The bulletin passes: one file for styles X and I, a plain then an ANSI
// file for style A, each laid out line by line.
#ifndef MIRZEL_BULLETIN_PASSES_H_
#define MIRZEL_BULLETIN_PASSES_H_

#include <cstddef>
#include <optional>
#include <string_view>

namespace mirzel {

struct Configuration;
class RunContext;
struct RunConfig;
struct NetTable;

inline constexpr char kSubTitle[] = "                Most Recent Mail Run,";

// CENTER.LINE: how many SPACE bytes stand before `text` in its centred
// line, 38 - L/2 for L bytes; none from 78 bytes on, where the run stops
// with "Illegal function call". The pass writes them straight into the
// bulletin's buffer, ahead of the text.
std::optional<std::size_t> center_line(std::string_view text);

// Writes one bulletin in the style of STYLE.LETTER to BULLETIN.PATH.1.
void run_pass(RunContext& ctx, const RunConfig& run_config, const NetTable& net_table,
              std::string_view row_sep);

// Runs the passes the style letter asks for; STYLE.LETTER and
// BULLETIN.PATH.1 of `cfg` are changed for them, as the plan says.
void write_bulletins(RunContext& ctx, Configuration& cfg, std::string_view row_sep);

}  // namespace mirzel

#endif  // MIRZEL_BULLETIN_PASSES_H_
