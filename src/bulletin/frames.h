// The frame blocks of the three display styles, and disp_out that picks
// them by the style letter.
#ifndef MIRZEL_BULLETIN_FRAMES_H_
#define MIRZEL_BULLETIN_FRAMES_H_

#include <optional>
#include <string>
#include <string_view>

namespace mirzel {

class RunContext;

enum class Style { kX, kA, kI };

inline constexpr char kInvalidStyleText[] = "Invalid entry in line 6 of MIRZEL.CFG";

// Only the bytes a to z change.
char upper_ascii(char c);
std::string upper_ascii(std::string_view text);

// The style a letter names, compared whole after upper-casing.
std::optional<Style> style_of(std::string_view letter);

// The three rows of a block joined by `row_sep`; the footer's last row is
// followed by `row_sep` as well, the header's is not. Both replace what
// `out` holds, keeping its room.
void build_header_block(Style style, std::string_view row_sep, std::string& out);
void build_footer_block(Style style, std::string_view row_sep, std::string& out);

// HEADER.BLOCK and FOOTER.BLOCK of one style.
struct FrameBlocks {
  std::string header_block;
  std::string footer_block;
};

// Builds the frame blocks of the style `style_letter` names, rows joined
// by `row_sep`; on any other letter clears the screen, prints the
// invalid-entry line and ends the run.
FrameBlocks disp_out(RunContext& ctx, std::string_view style_letter, std::string_view row_sep);

}  // namespace mirzel

#endif  // MIRZEL_BULLETIN_FRAMES_H_
