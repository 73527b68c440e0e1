// mirzel-view: a bulletin as a caller's code page 437 terminal shows it,
// for a UTF-8 terminal: "@X" codes become ECMA-48 colour, the sequences of
// an ANSI bulletin pass on, and the colour is reset at the end.
#ifndef MIRZEL_VIEW_VIEW_H_
#define MIRZEL_VIEW_VIEW_H_

#include <optional>
#include <string>
#include <string_view>

#include "view/cp437.h"

namespace mirzel {

enum class ColorMode { kAuto, kAlways, kNever };

// "auto", "always" or "never", as `ls --color=WHEN` takes them.
std::optional<ColorMode> color_mode(std::string_view word);

// The ECMA-48 SGR sequence of a PC text attribute, the two hex digits of
// an "@X" code: high nibble the background, low nibble the foreground.
// The foreground's high bit is bold (bright), the background's is blink;
// the rendition is set whole, nothing of the one before stays.
std::string sgr_of_attribute(unsigned attribute);

// `bulletin` for the terminal. With `colour`: "@X" codes as SGR, ESC
// sequences as they stand, SGR 0 at the end. Without: codes and sequences
// dropped, and a cursor-forward (ESC [ n C) as n SPACE bytes, so the frame
// stands where it would. Text bytes are converted by `cp437`.
std::string render(std::string_view bulletin, bool colour, Cp437& cp437);

}  // namespace mirzel

#endif  // MIRZEL_VIEW_VIEW_H_
