// The bulletin passes: one file for styles X and I, a plain then an ANSI
// file for style A, each laid out line by line.
#ifndef MIRZEL_BULLETIN_PASSES_H_
#define MIRZEL_BULLETIN_PASSES_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace mirzel {

struct Configuration;
class RunContext;
struct RunConfig;
struct NetTable;

inline constexpr char kSubTitle[] = "                Most Recent Mail Run,";

// Centres a text on column 39: how many SPACE bytes stand before `text`,
// 38 - L/2 for L bytes; none from 78 bytes on, where the run stops with
// "Illegal function call". The pass writes them straight into the
// bulletin's buffer, ahead of the text.
std::optional<std::size_t> center_line(std::string_view text);

// What one pass writes: the bulletin at `bulletin_path`, its frames in
// the style `style_letter` names (disp_out judges the letter). Both refer
// to the configuration's texts, or to a fixed letter.
struct PassPlan {
  std::string_view style_letter;
  const std::string& bulletin_path;
};

// Writes one bulletin as `plan` says, with the texts of `run_config` and
// the networks of `net_table`.
void run_pass(RunContext& ctx, const PassPlan& plan, const RunConfig& run_config,
              const NetTable& net_table, std::string_view row_sep);

// Writes the bulletins STYLE.LETTER asks for, a pass each. Style A: a
// plain (I) pass to BULLETIN.PATH.1, then the ANSI (A) pass to
// BULLETIN.PATH.2. Any other letter: one pass, with the letter as it
// stands, to BULLETIN.PATH.1.
void write_bulletins(RunContext& ctx, const Configuration& cfg, std::string_view row_sep);

}  // namespace mirzel

#endif  // MIRZEL_BULLETIN_PASSES_H_
