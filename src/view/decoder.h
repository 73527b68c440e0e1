// Reads the bytes of a bulletin as a caller's ANSI-BBS terminal and a host
// that reads "@X" codes take them, and draws them on a Screen. It takes
// the bytes in pieces of any size and keeps only the state of one
// sequence, so the input may be as long as it likes.
#ifndef MIRZEL_VIEW_DECODER_H_
#define MIRZEL_VIEW_DECODER_H_

#include <array>
#include <cstdint>
#include <string_view>

#include "view/screen.h"
#include "view/warnings.h"

namespace mirzel {

// What is read:
// - code page 437 characters, each drawn as its glyph; the control bytes
//   a screen shows as glyphs (0x01-0x06, 0x0B, 0x0C, 0x0E-0x1A, 0x1C-0x1F,
//   0x7F) too. NUL and BEL draw nothing; CR, LF, BS and TAB move the
//   cursor.
// - "@X" and two upper-case hexadecimal digits: a colour code.
// - ECMA-48 control sequences (ESC [): SGR (m), cursor up, down, forward,
//   back and position (A B C D H f), erase in line and display (K J),
//   save and restore (s u); ESC 7 and ESC 8 save and restore too.
// Everything else an escape starts is read whole and draws nothing: any
// other control sequence (private ones such as ESC [ ? 1049 h as well),
// the strings of OSC, DCS, SOS, PM and APC up to their ST (ESC \), an OSC
// also up to BEL, and every other escape sequence. A string never crosses
// a line end: a CR or LF ends one that nothing else ended, and is read as
// a line end; `warnings` is told where the string began. A byte that cannot
// belong to the sequence it stands in (a control byte, or one from 0x80
// up) cuts the sequence off and is read on its own.
class Decoder final {
 public:
  Decoder(Screen& screen, Warnings& warnings) : screen_(screen), warnings_(warnings) {}
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  void feed(std::string_view bytes);
  // The end of the input: a sequence cut off by it draws nothing, the text
  // of an "@X" code cut off by it is drawn; then the screen is finished.
  void finish();

 private:
  enum class State : std::uint8_t {
    kText,
    kAt,        // "@"
    kAtX,       // "@X"
    kAtXDigit,  // "@X" and one digit
    kEscape,
    kEscapeIntermediate,
    kControlSequence,
    kString,     // DCS, SOS, PM, APC: up to ST
    kOscString,  // up to ST or BEL
  };
  static constexpr int kMaxParams = 16;
  static constexpr int kMaxParamValue = 9999;

  void step(std::uint8_t b);
  void text(std::uint8_t b);
  void start_control_sequence();
  void control_sequence(std::uint8_t b);
  void dispatch(std::uint8_t final_byte);
  // The "@X" text taken in so far, drawn as characters.
  void draw_held_text();
  // A string begun by ESC and `kind` (] P X ^ _).
  void start_string(std::uint8_t kind);
  // The string ended by the line end `b`, which is then read.
  void end_string_at_line_end(std::uint8_t b);

  Screen& screen_;
  Warnings& warnings_;
  State state_ = State::kText;
  std::uint8_t held_digit_ = 0;
  std::array<int, kMaxParams> params_ = {};
  int param_index_ = 0;
  bool private_ = false;  // a parameter byte < = > ? or an intermediate byte
  // The string being read: its kind and where it began.
  std::uint8_t string_kind_ = 0;
  std::uint64_t string_row_ = 0;
  int string_column_ = 0;
};

}  // namespace mirzel

#endif  // MIRZEL_VIEW_DECODER_H_
