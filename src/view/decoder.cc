// The decoder's state machine, one byte at a time.
#include "view/decoder.h"

#include <algorithm>
#include <span>
#include <string>

namespace mirzel {
namespace {

// Turns bulletin bytes into calls on the Screen with a state machine that is kept between calls of
// feed, so a code split over two pieces is still read whole. In the text state, runs of plain
// characters go to the screen in bulk and step takes each other byte. It follows "@X" codes and
// escapes, and passes control sequences to control_sequence, which gathers parameters until a
// final byte reaches dispatch. finish has to follow the last feed, or text held back for an "@X"
// code stays undrawn.
constexpr std::uint8_t kEsc = 0x1B;

// Lower-case letters give -1 on purpose of the form: "@X0f" is no colour code and is drawn as
// text.
int hex_value(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_intermediate(std::uint8_t b) { return b >= 0x20 && b <= 0x2F; }
bool is_final(std::uint8_t b) { return b >= 0x30 && b <= 0x7E; }

}  // namespace

void Decoder::feed(std::string_view bytes) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto* const end = p + bytes.size();
  while (p != end) {
    // The bulk of a bulletin: characters, drawn one after another.
    if (state_ == State::kText) {
      // Control bytes and "@" stop the run, as text may give them another meaning than a glyph;
      // 0x7F and the bytes from 0x80 up pass, since text would print them too.
      p = screen_.print_while(p, end, [](std::uint8_t b) { return b >= 0x20 && b != '@'; });
      if (p == end) return;
    }
    step(*p++);
  }
}

void Decoder::finish() {
  // Before the reset below, because the state tells which characters are held.
  draw_held_text();
  state_ = State::kText;
  screen_.finish();
}

// Leaves state_ as it is, so a caller has to set the next state itself. For "@XA" followed by "G"
// it draws "@", "X" and "A"; step then reads the "G".
void Decoder::draw_held_text() {
  if (state_ == State::kAt || state_ == State::kAtX || state_ == State::kAtXDigit) {
    screen_.print('@');
  }
  if (state_ == State::kAtX || state_ == State::kAtXDigit) screen_.print('X');
  if (state_ == State::kAtXDigit) screen_.print(held_digit_);
}

void Decoder::text(std::uint8_t b) {
  switch (b) {
    case 0x00:  // padding
    case 0x07:  // a terminal rings its bell
      return;
    case 0x08: screen_.backspace(); return;
    case 0x09: screen_.tab(); return;
    case 0x0A: screen_.line_feed(); return;
    case 0x0D: screen_.carriage_return(); return;
    case kEsc: state_ = State::kEscape; return;
    case '@': state_ = State::kAt; return;
    default: screen_.print(b); return;
  }
}

void Decoder::step(std::uint8_t b) {
  switch (state_) {
    case State::kText: text(b); return;
    case State::kAt:
      if (b == 'X') {
        state_ = State::kAtX;
        return;
      }
      break;
    case State::kAtX:
      if (hex_value(b) >= 0) {
        held_digit_ = b;
        state_ = State::kAtXDigit;
        return;
      }
      break;
    case State::kAtXDigit:
      if (hex_value(b) >= 0) {
        // Both digits have passed hex_value, so the result is 0 to 255: "@X1F" gives 1 * 16 + 15 =
        // 31.
        screen_.colour_code(static_cast<unsigned>(hex_value(held_digit_) * 16 + hex_value(b)));
        state_ = State::kText;
        return;
      }
      break;
    case State::kEscape:
      if (b == '[') {
        start_control_sequence();
      } else if (b == ']' || b == 'P' || b == 'X' || b == '^' || b == '_') {
        start_string(b);
      } else if (b == kEsc) {
        // A new escape: the one before it had no final byte.
      } else if (is_intermediate(b)) {
        // The final byte is still to come and must not show: in ESC ( B the "(" leads here and the
        // "B" is swallowed.
        state_ = State::kEscapeIntermediate;
      } else if (is_final(b)) {
        // Other final bytes have no effect, among them the "\" that completes an ST.
        if (b == '7') screen_.save_cursor();
        if (b == '8') screen_.restore_cursor();
        state_ = State::kText;
      } else {
        state_ = State::kText;
        text(b);
      }
      return;
    case State::kEscapeIntermediate:
      if (is_intermediate(b)) return;
      state_ = State::kText;
      if (b == kEsc || !is_final(b)) text(b);
      return;
    case State::kControlSequence: control_sequence(b); return;
    case State::kOscString:
      // BEL ends an OSC only; in the other strings it is skipped like their content.
      if (b == 0x07) {
        state_ = State::kText;
        return;
      }
      [[fallthrough]];
    case State::kString:
      // ESC ends the string: it is the first byte of ST (ESC \), or of a
      // sequence that follows a string left unterminated.
      if (b == kEsc) state_ = State::kEscape;
      if (b == '\r' || b == '\n') end_string_at_line_end(b);
      return;
  }
  // "@", "@X" or "@X" and a digit that no code follows: they are text,
  // and `b` is read afresh.
  draw_held_text();
  // Set before text, which may open a new code: in "@@X0F" the second "@" draws the first and
  // enters kAt again, so the colour code is still found.
  state_ = State::kText;
  text(b);
}

void Decoder::start_string(std::uint8_t kind) {
  state_ = kind == ']' ? State::kOscString : State::kString;
  string_kind_ = kind;
  string_row_ = screen_.cursor_row_number();
  string_column_ = screen_.cursor_column();
}

void Decoder::end_string_at_line_end(std::uint8_t b) {
  const char* name = string_kind_ == ']'   ? "an OSC"
                     : string_kind_ == 'P' ? "a DCS"
                     : string_kind_ == 'X' ? "an SOS"
                     : string_kind_ == '^' ? "a PM"
                                           : "an APC";
  warnings_.cannot_say(string_row_, string_column_,
                       std::string(name) +
                           " string that no ST ends runs into the line end: it is ended there and "
                           "the rows after it are shown, which a caller's terminal may hide up to "
                           "an ST");
  state_ = State::kText;
  text(b);
}

void Decoder::start_control_sequence() {
  state_ = State::kControlSequence;
  // Each parameter is set to 0 as it begins: only those read are.
  params_[0] = 0;
  param_index_ = 0;
  private_ = false;
}

void Decoder::control_sequence(std::uint8_t b) {
  if (b >= '0' && b <= '9') {
    if (param_index_ < kMaxParams) {
      int& p = params_[param_index_];
      // The cap at each digit keeps a run of any length from overflowing: 12345 goes 1, 12, 123,
      // 1234 and then 9999.
      p = std::min(kMaxParamValue, p * 10 + (b - '0'));
    }
  } else if (b == ';' || b == ':') {
    // Parameters past the last one kept are read and dropped.
    if (param_index_ < kMaxParams && ++param_index_ < kMaxParams) params_[param_index_] = 0;
  } else if (b >= 0x3C && b <= 0x3F) {
    private_ = true;
  } else if (is_intermediate(b)) {
    private_ = true;
  } else if (b >= 0x40 && b <= 0x7E) {
    state_ = State::kText;
    // A private sequence is read up to its final byte all the same, so that none of it is drawn as
    // text.
    if (!private_) dispatch(b);
  } else {
    state_ = State::kText;
    text(b);
  }
}

void Decoder::dispatch(std::uint8_t final_byte) {
  // A sequence without parameters counts as one of value 0. The index can reach kMaxParams once
  // parameters are dropped, hence the min.
  const int count = std::min(kMaxParams, param_index_ + 1);
  const int first = params_[0];
  switch (final_byte) {
    case 'm':
      screen_.select_graphic_rendition(
          std::span<const int>(params_.data(), static_cast<std::size_t>(count)));
      return;
    case 'A': screen_.cursor_up(first); return;
    case 'B': screen_.cursor_down(first); return;
    case 'C': screen_.cursor_forward(first); return;
    case 'D': screen_.cursor_back(first); return;
    case 'H':
    // A missing column is passed as 0, as an empty one is: ESC [ 5 H gives 5 and 0.
    case 'f': screen_.cursor_position(first, count > 1 ? params_[1] : 0); return;
    case 'K': screen_.erase_in_line(first); return;
    case 'J': screen_.erase_in_display(first); return;
    case 's': screen_.save_cursor(); return;
    case 'u': screen_.restore_cursor(); return;
    default: return;
  }
}

}  // namespace mirzel
