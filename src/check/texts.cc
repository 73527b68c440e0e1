// Texts of a configuration, as mirzel-check describes them.
#include "check/texts.h"

namespace mirzel {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string blank_name(char c) { return c == ' ' ? "a SPACE" : "a TAB"; }

// The number of continuation bytes a UTF-8 lead byte announces, or -1.
int continuation_count(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 1;
  if (lead >= 0xE0 && lead <= 0xEF) return 2;
  if (lead >= 0xF0 && lead <= 0xF4) return 3;
  return -1;
}

constexpr std::string_view kForbidden = "*?\"+,;<=>[]|";

}  // namespace

std::string visible(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char c : text) {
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
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    const int more = continuation_count(lead);
    if (more < 0 || i + static_cast<std::size_t>(more) >= text.size()) return false;
    const unsigned char second = static_cast<unsigned char>(text[i + 1]);
    // Overlong forms, surrogates and code points past U+10FFFF are not
    // UTF-8, however their bytes look.
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
        (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) {
      return false;
    }
    for (int k = 1; k <= more; ++k) {
      const unsigned char b = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if (b < 0x80 || b > 0xBF) return false;
    }
    multi = true;
    i += static_cast<std::size_t>(more) + 1;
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
  const bool after = text.size() > 1 ? is_blank(text.back()) : false;
  if (before && after) {
    return blank_name(text.front()) + " before it and " + blank_name(text.back()) + " after it";
  }
  if (before) return blank_name(text.front()) + " before it";
  if (after) return blank_name(text.back()) + " after it";
  return {};
}

std::string broken_name_rule(std::string_view path) {
  const bool drive = path.size() >= 2 && path[1] == ':' &&
                     ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  for (std::size_t i = drive ? 2 : 0; i < path.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(path[i]);
    if (b < 0x20) return "it holds the control byte " + visible(path.substr(i, 1));
    if (kForbidden.find(path[i]) != std::string_view::npos) {
      return std::string("it holds '") + path[i] + "'";
    }
    if (path[i] == ':') return "it holds ':' other than after a drive letter";
  }
  std::size_t start = drive ? 2 : 0;
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && path[end] != '/' && path[end] != '\\') ++end;
    const std::string_view name = path.substr(start, end - start);
    if (!name.empty() && name != "." && name != "..") {
      if (name.front() == '.') return "the name " + visible(name) + " begins with a dot";
      std::size_t dots = 0;
      for (const char c : name) dots += (c == '.');
      if (dots > 1) return "the name " + visible(name) + " holds more than one dot";
    }
    start = end + 1;
  }
  return {};
}

}  // namespace mirzel
