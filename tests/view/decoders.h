// Readers of each form mirzel-view writes, written apart from its writers:
// each reads the bytes as the host or terminal of that form would, into
// the screen they show. Anything the form does not hold (a control byte
// out of place, an unknown code, a tag of another kind) is a test failure
// that names its offset.
#ifndef MIRZEL_TESTS_VIEW_DECODERS_H_
#define MIRZEL_TESTS_VIEW_DECODERS_H_

#include <string>
#include <string_view>
#include <vector>

#include "view/view_support.h"
#include "view/writers.h"

namespace mirzel::testing {

// How rows end: "\r\n" in the exports, "\n" on the terminal.
Grid decode_sgr(std::string_view bytes, bool utf8, std::string_view line_end);
Grid decode_text(std::string_view bytes, std::string_view line_end);
Grid decode_pipe(std::string_view bytes);
Grid decode_ctrl_a(std::string_view bytes);
Grid decode_html(std::string_view bytes);

// The reader of `format`.
Grid decode(Format format, std::string_view bytes);

// The hosts that show the code page 437 exports, each reading codes from
// left to right as its own documentation says (shared facts of the
// project, not the view's code): at a code it acts and goes on after it,
// anywhere else it shows one character and looks again at the next.
enum class HostReader {
  kSynchronet,  // Ctrl-A codes, @CODE@, and with "Extra Attribute Codes"
                // @X codes and pipe colours
  kMystic,      // "|" and two characters: colours, screen clear, pause...
  kEnigma,      // pipe colours, and "%" and two upper-case letters (MCI)
  kWwiv,        // pipe colours, and Ctrl-C and a digit (heart codes)
};

// Every code `reader` acts on in `bytes` but the colour codes that
// `format` writes itself (Ctrl-A colours in ctrl-a, |00-|31 in pipe, SGR
// in ansi and utf8), each as "offset N: CODE".
std::vector<std::string> host_codes_in(HostReader reader, Format format, std::string_view bytes);

// One SGR value of the PC's renditions (0, 1, 22, 5, 25, 30-37, 39,
// 40-47, 49) applied to `pen`; false for any other value.
bool apply_sgr(int value, Pen& pen);

// `text` as code page 437 bytes, each glyph read back through
// expected_glyphs(); a character that is no glyph fails the test.
std::string cp437_of_utf8(std::string_view text);

}  // namespace mirzel::testing

#endif  // MIRZEL_TESTS_VIEW_DECODERS_H_
