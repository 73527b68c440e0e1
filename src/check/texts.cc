// Texts of a board, as mirzel-check describes them.
#include "check/texts.h"

#include <array>

#include "host/utf8.h"

namespace mirzel {
namespace {

// Turns pieces of a board's text into words for findings. The functions share no state: each reads
// the text it is given and returns a new string or a yes or no. visible() is the base that
// control_bytes() and rule_words() build on, so a raw control byte reaches their output only as
// \xNN. An empty result means there is nothing to say.
bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Anything but a SPACE is called a TAB, so ask is_blank() first.
std::string blank_name(char c) { return c == ' ' ? "a SPACE" : "a TAB"; }

bool is_separator(char c) { return c == '/' || c == '\\'; }

// The name of `path` that begins at `at`.
std::string_view name_at(std::string_view path, std::size_t at) {
  std::size_t end = at;
  while (end < path.size() && !is_separator(path[end])) ++end;
  return path.substr(at, end - at);
}

// Indexed by the byte's value; 0x7F lies outside the table, and control_bytes() names it itself.
constexpr std::array<const char*, 32> kControlNames = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "TAB", "LF",
    "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
    "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};

}  // namespace

std::string visible(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char c : text) {
    // A plain char may be signed: without the cast, 0x80 and up would be negative and index kHex
    // out of range.
    const unsigned char b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F) {
      out.push_back(c);
    } else {
      out += "\\x";
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0xF]);
    }
  }
  out.push_back('"');
  return out;
}

bool is_utf8_text(std::string_view text) {
  bool multi = false;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t n = utf8_length_at(text, at);
    // Stopping at 0 also keeps the loop from standing still, since `at` grows by n.
    if (n == 0) return false;
    multi = multi || n > 1;
    at += n;
  }
  return multi;
}

bool has_digit(std::string_view text) {
  for (const char c : text) {
    if (c >= '0' && c <= '9') return true;
  }
  return false;
}

std::string blanks_around(std::string_view text) {
  if (text.empty()) return {};
  const bool before = is_blank(text.front());
  // A text of one blank has the same first and last byte, so it counts as before only.
  const bool after = text.size() > 1 ? is_blank(text.back()) : false;
  if (before && after) {
    return blank_name(text.front()) + " before it and " + blank_name(text.back()) + " after it";
  }
  if (before) return blank_name(text.front()) + " before it";
  if (after) return blank_name(text.back()) + " after it";
  return {};
}

std::string control_bytes(std::string_view text) {
  std::array<bool, 256> seen{};
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const unsigned char b = static_cast<unsigned char>(c);
    const bool acts = (b < 0x20 && c != '\t' && c != '\n') || b == 0x7F;
    if (!acts || seen[b]) continue;
    seen[b] = true;
    if (!out.empty()) out += ", ";
    // visible() gives the byte in quotes, as "\x1b"; the four characters after the opening quote
    // are the \x1b wanted here.
    out += visible(text.substr(i, 1)).substr(1, 4);
    out += std::string(" (") + (b == 0x7F ? "DEL" : kControlNames[b]) + ")";
  }
  return out;
}

std::string rule_words(std::string_view path, const PathCheck& check) {
  // The bound on check.at guards the read of path[check.at] below.
  if (check.verdict != PathVerdict::kBadName || check.at >= path.size()) return {};
  switch (check.rule) {
    case PathRule::kForbiddenByte: {
      const char c = path[check.at];
      if (static_cast<unsigned char>(c) < 0x20) {
        return "it holds the control byte " + visible(path.substr(check.at, 1));
      }
      if (c == ':') return "it holds ':' other than after a drive letter";
      return std::string("it holds '") + c + "'";
    }
    case PathRule::kLeadingDot:
      return "the name " + visible(name_at(path, check.at)) + " begins with a dot";
    case PathRule::kTwoDots:
      return "the name " + visible(name_at(path, check.at)) + " holds more than one dot";
    case PathRule::kNone: break;
  }
  return {};
}

std::string grouped(std::uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes where a multiple of three digits is left: in 32767 at i = 2, with 767 to come.
    // The test of i keeps 100 from becoming ,100.
    if (i != 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

}  // namespace mirzel
