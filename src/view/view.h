// mirzel-view's pieces put together: a bulletin's bytes drawn on one screen
// and written in one form, and the words of its command line.
#ifndef MIRZEL_VIEW_VIEW_H_
#define MIRZEL_VIEW_VIEW_H_

#include <optional>
#include <string>
#include <string_view>

#include "view/writers.h"

namespace mirzel {

enum class ColorMode { kAuto, kAlways, kNever };

// "auto", "always" or "never", as `ls --color=WHEN` takes them.
std::optional<ColorMode> color_mode(std::string_view word);

// `bytes`, the whole of one bulletin, drawn on a fresh screen and written
// by `writer`, from begin() to end(); what the decoder ends early goes to
// `warnings`.
void draw(std::string_view bytes, Writer& writer, Warnings& warnings);
// The same, for a caller that needs no warnings.
void draw(std::string_view bytes, Writer& writer);

// The bytes of `bulletin` in `format`; what cannot be said goes to
// `warnings`.
std::string export_bytes(std::string_view bulletin, Format format, Warnings& warnings,
                         std::string_view title = "bulletin");

// The bytes of `bulletin` for a terminal, with or without colour.
std::string terminal_bytes(std::string_view bulletin, bool colour, Warnings& warnings);

}  // namespace mirzel

#endif  // MIRZEL_VIEW_VIEW_H_
