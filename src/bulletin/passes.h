// The bulletin passes: one file for styles X and I, a plain then an ANSI
// file for style A, each laid out line by line.
#ifndef MIRZEL_BULLETIN_PASSES_H_
#define MIRZEL_BULLETIN_PASSES_H_

#include <optional>
#include <string>
#include <string_view>

namespace mirzel {

struct RunState;

inline constexpr char kSubTitle[] = "                Most Recent Mail Run,";

// The text preceded by 38 - L/2 spaces; nothing from 78 bytes on, where
// the run stops with "Illegal function call".
std::optional<std::string> center_line(std::string_view text);

// Writes one bulletin in the style of STYLE.LETTER to BULLETIN.PATH.1.
void run_pass(RunState& state);

// Runs the passes the style letter asks for.
void write_bulletins(RunState& state);

}  // namespace mirzel

#endif  // MIRZEL_BULLETIN_PASSES_H_
