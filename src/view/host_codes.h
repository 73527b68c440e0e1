// Which codes each board host acts on in a file it shows to callers: the
// one home of that knowledge. The exports of mirzel-view break every code
// their host would act on but the colour codes they write themselves, and
// mirzel-check warns of the codes a log carries into a bulletin.
#ifndef MIRZEL_VIEW_HOST_CODES_H_
#define MIRZEL_VIEW_HOST_CODES_H_

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace mirzel {

// The forms of the codes. Only Ctrl-A and Ctrl-C codes hold a control
// byte: one between (an escape, a line end, a Ctrl-A code) ends every
// other code, which is how a colour code that changes nothing breaks one.
enum class HostCode : std::uint8_t {
  kAtCode,      // "@", a name with no SPACE, "@" (@HANGUP@, @EXEC:x@)
  kAtX,         // "@X" and two upper-case hexadecimal digits
  kPipeColour,  // "|" and two digits
  kPipeCode,    // "|" and two other characters, the first not a "|" (|CL)
  kMci,         // "%" and two upper-case letters (%UN)
  kCtrlA,       // Ctrl-A (0x01), with the byte after it when there is one
  kHeart,       // Ctrl-C (0x03) and a digit
};

// A set of forms.
class HostCodes final {
 public:
  constexpr HostCodes(std::initializer_list<HostCode> codes) {
    for (const HostCode code : codes) bits_ |= bit(code);
  }
  constexpr bool has(HostCode code) const { return (bits_ & bit(code)) != 0; }

 private:
  static constexpr unsigned bit(HostCode code) { return 1u << static_cast<unsigned>(code); }
  unsigned bits_ = 0;
};

// What Synchronet acts on in every file it shows (its "Extra Attribute
// Codes" add "@X" and pipe colours).
inline constexpr HostCodes kSynchronetCodes = {HostCode::kAtCode, HostCode::kAtX,
                                               HostCode::kPipeColour, HostCode::kCtrlA};
// What the hosts of pipe codes act on: Mystic (pipe codes and its display
// codes), ENiGMA (pipe codes and MCI codes), WWIV (pipe and heart codes),
// Renegade-style hosts (pipe codes).
inline constexpr HostCodes kPipeHostCodes = {HostCode::kPipeColour, HostCode::kPipeCode,
                                             HostCode::kMci, HostCode::kHeart};
// Every form: what some host acts on in a file any of them may show.
inline constexpr HostCodes kEveryHostCode = {
    HostCode::kAtCode, HostCode::kAtX,   HostCode::kPipeColour, HostCode::kPipeCode,
    HostCode::kMci,    HostCode::kCtrlA, HostCode::kHeart};
// The forms that do more than set a colour: commands, pauses, a caller's
// data, a file shown.
inline constexpr HostCodes kCommandCodes = {HostCode::kAtCode, HostCode::kPipeCode, HostCode::kMci,
                                            HostCode::kCtrlA};

struct FoundCode {
  std::size_t length = 0;  // 0 when there is none
  HostCode code = HostCode::kAtCode;
};

// True for the bytes a code can begin with; no other place needs a look.
constexpr bool may_begin_host_code(std::uint8_t b) {
  return b == '@' || b == '|' || b == '%' || b == 0x01 || b == 0x03;
}

// The code of `codes` that begins at `at` of `text`, as a host finds it
// there. Each place is looked at by itself: once an earlier code is
// broken, a host reading from left to right finds the one that began
// inside it ("@@HANGUP@" holds one at 0 and one at 1).
FoundCode host_code_at(std::string_view text, std::size_t at, HostCodes codes);

// The hosts that act on `code`, as "Synchronet" or "Mystic".
std::string_view hosts_of(HostCode code);

// What such a code does, as an example: "@HANGUP@ disconnects the caller".
std::string_view what_it_does(HostCode code);

}  // namespace mirzel

#endif  // MIRZEL_VIEW_HOST_CODES_H_
