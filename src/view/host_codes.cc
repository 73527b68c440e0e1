// The codes of the board hosts, told apart from text.
#include "view/host_codes.h"

namespace mirzel {
namespace {

// Tests one place of a text for a host code. host_code_at picks the test by the byte found there,
// and the test answers with the form and its length, or with length 0 for none. Only forms in the
// caller's set are reported, and nothing is kept between calls, so moving through the text is up
// to the caller. hosts_of and what_it_does supply the wording for a form.
bool is_control(std::uint8_t b) { return b < 0x20 || b == 0x7F; }
bool is_digit(std::uint8_t b) { return b >= '0' && b <= '9'; }
bool is_upper(std::uint8_t b) { return b >= 'A' && b <= 'Z'; }
bool is_upper_hex(std::uint8_t b) { return is_digit(b) || (b >= 'A' && b <= 'F'); }

// The byte `n` places after `at`, or 0 (a control byte) past the end.
std::uint8_t byte_at(std::string_view text, std::size_t at, std::size_t n) {
  // The 0 spares the callers a length check: it is no digit and no letter, so a "|0" that ends the
  // text is not taken for a colour code.
  return at + n < text.size() ? static_cast<std::uint8_t>(text[at + n]) : 0;
}

// An "@" closed by a later "@" with no SPACE and no control byte between:
// its length, or 0.
std::size_t at_code_length(std::string_view text, std::size_t at) {
  // "@HANGUP@" gives 8, both signs counted, and "@@" gives 2: the name between may be empty.
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    const std::uint8_t b = static_cast<std::uint8_t>(text[i]);
    if (b == '@') return i - at + 1;
    if (b == ' ' || is_control(b)) return 0;
  }
  return 0;
}

FoundCode at_sign(std::string_view text, std::size_t at, HostCodes codes) {
  // The closed form is tried first and wins where both fit: with both in the set "@X0F@" is a
  // kAtCode of 5 bytes, while "@X0F" with no closing "@" is a kAtX of 4.
  if (codes.has(HostCode::kAtCode)) {
    if (const std::size_t n = at_code_length(text, at); n > 0) return {n, HostCode::kAtCode};
  }
  if (codes.has(HostCode::kAtX) && byte_at(text, at, 1) == 'X' &&
      is_upper_hex(byte_at(text, at, 2)) && is_upper_hex(byte_at(text, at, 3))) {
    return {4, HostCode::kAtX};
  }
  return {};
}

FoundCode bar(std::string_view text, std::size_t at, HostCodes codes) {
  const std::uint8_t first = byte_at(text, at, 1);
  const std::uint8_t second = byte_at(text, at, 2);
  // Two digits are never a kPipeCode, even when kPipeColour is not in the set. One digit is not
  // enough for a colour: "|0A" falls through to the test below.
  if (is_digit(first) && is_digit(second)) {
    if (codes.has(HostCode::kPipeColour)) return {3, HostCode::kPipeColour};
    return {};
  }
  // A "|" after a "|" is text: the second one begins the code.
  if (codes.has(HostCode::kPipeCode) && first != '|' && !is_control(first) && !is_control(second)) {
    return {3, HostCode::kPipeCode};
  }
  return {};
}

}  // namespace

FoundCode host_code_at(std::string_view text, std::size_t at, HostCodes codes) {
  if (at >= text.size()) return {};
  switch (static_cast<std::uint8_t>(text[at])) {
    case '@': return at_sign(text, at, codes);
    case '|': return bar(text, at, codes);
    case '%':
      if (codes.has(HostCode::kMci) && is_upper(byte_at(text, at, 1)) &&
          is_upper(byte_at(text, at, 2))) {
        return {3, HostCode::kMci};
      }
      return {};
    case 0x01:
      // A Ctrl-A that ends the text is a code of length 1, so the length never reaches past the
      // text.
      if (codes.has(HostCode::kCtrlA)) return {at + 1 < text.size() ? 2u : 1u, HostCode::kCtrlA};
      return {};
    case 0x03:
      if (codes.has(HostCode::kHeart) && is_digit(byte_at(text, at, 1))) {
        return {2, HostCode::kHeart};
      }
      return {};
    default: return {};
  }
}

// The views returned here and by what_it_does are of string literals, so they stay valid for the
// whole run.
std::string_view hosts_of(HostCode code) {
  switch (code) {
    case HostCode::kAtCode: return "Synchronet";
    case HostCode::kAtX: return "Synchronet and PCBoard-style hosts";
    case HostCode::kPipeColour: return "Mystic, ENiGMA, WWIV and Renegade-style hosts";
    case HostCode::kPipeCode: return "Mystic";
    case HostCode::kMci: return "ENiGMA";
    case HostCode::kCtrlA: return "Synchronet";
    case HostCode::kHeart: return "WWIV";
  }
  // Reached only by a value that is none of the enumerators, as each of them returns above.
  return "";
}

std::string_view what_it_does(HostCode code) {
  switch (code) {
    case HostCode::kAtCode:
      return "@HANGUP@ disconnects the caller, @EXEC:NAME@ runs a module, @TYPE:PATH@ shows a "
             "file the host can read";
    case HostCode::kAtX: return "@X0F sets the colours";
    case HostCode::kPipeColour: return "|07 sets the colour";
    case HostCode::kPipeCode: return "|CL clears the screen, |PA waits for a key";
    case HostCode::kMci: return "%UN shows the caller's name, and some place input fields";
    case HostCode::kCtrlA: return "Ctrl-A and the byte after it is one of its codes";
    case HostCode::kHeart: return "Ctrl-C and a digit sets the colour";
  }
  return "";
}

}  // namespace mirzel
