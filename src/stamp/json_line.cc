// A JSON object's string members, read from one line.
#include "stamp/json_line.h"

#include <cstdint>
#include <vector>

#include "host/utf8.h"

namespace mirzel {
namespace {

// How deep nested values may go; deeper ones are no log line.
constexpr int kDeepest = 64;

// A cursor over one line that only moves forward. Its methods return false when the text does not
// fit, and may by then have consumed part of it, so after a failed string or skip_value the caller
// must give up the line. The text is a view and must outlive the Reader.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  void skip_space() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r' || text_[at_] == '\n')) {
      ++at_;
    }
  }
  // White space is skipped even when `c` is not found, but the byte that differs stays unread for
  // the next call.
  bool take(char c) {
    skip_space();
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }
  bool peek(char c) {
    skip_space();
    return at_ < text_.size() && text_[at_] == c;
  }
  bool at_end() {
    skip_space();
    return at_ == text_.size();
  }

  // A string, its escapes undone into `out` (when given).
  bool string(std::string* out) {
    if (!take('"')) return false;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return true;
      // The cast matters where char is signed: the bytes of UTF-8 text from 0x80 up would be
      // negative there and be refused as control characters.
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        if (out != nullptr) *out += c;
        continue;
      }
      if (at_ >= text_.size()) return false;
      const char e = text_[at_++];
      char plain = 0;
      switch (e) {
        case '"': plain = '"'; break;
        case '\\': plain = '\\'; break;
        case '/': plain = '/'; break;
        case 'b': plain = '\b'; break;
        case 'f': plain = '\f'; break;
        case 'n': plain = '\n'; break;
        case 'r': plain = '\r'; break;
        case 't': plain = '\t'; break;
        case 'u': {
          std::uint32_t code = 0;
          if (!hex4(code)) return false;
          if (code >= 0xd800 && code <= 0xdbff) {
            std::uint32_t low = 0;
            if (text_.substr(at_, 2) != "\\u") return false;
            at_ += 2;
            if (!hex4(low) || low < 0xdc00 || low > 0xdfff) return false;
            code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
          } else if (code >= 0xdc00 && code <= 0xdfff) {
            return false;
          }
          if (out != nullptr) append_utf8(static_cast<char32_t>(code), *out);
          continue;
        }
        default: return false;
      }
      if (out != nullptr) *out += plain;
    }
    return false;
  }

  // Any value but a string: a number, true, false, null, or an array or
  // object passed over by its brackets.
  bool skip_value() {
    skip_space();
    if (at_ >= text_.size()) return false;
    const char c = text_[at_];
    if (c == '"') return string(nullptr);
    if (c == '{' || c == '[') return skip_nested();
    // A scalar runs to the next separator, which is left for the caller. Only its characters are
    // checked, not its form.
    const std::size_t start = at_;
    while (at_ < text_.size() && text_[at_] != ',' && text_[at_] != '}' && text_[at_] != ']' &&
           text_[at_] != ' ' && text_[at_] != '\t') {
      const char v = text_[at_];
      const bool scalar = (v >= '0' && v <= '9') || (v >= 'a' && v <= 'z') || v == '-' ||
                          v == '+' || v == '.' || v == 'E';
      if (!scalar) return false;
      ++at_;
    }
    // Refuses an empty value, as in {"a":,}.
    return at_ > start;
  }

 private:
  bool skip_nested() {
    // Entered with the cursor on the opening bracket, so the first pass makes the depth 1; "[{}]"
    // goes 1, 2, 1, 0 and ends there.
    int depth = 0;
    while (at_ < text_.size()) {
      const char c = text_[at_];
      // Strings are read as strings, so that a bracket inside one does not change the depth.
      if (c == '"') {
        if (!string(nullptr)) return false;
        continue;
      }
      ++at_;
      if (c == '{' || c == '[') {
        if (++depth > kDeepest) return false;
      } else if (c == '}' || c == ']') {
        if (--depth == 0) return true;
      }
    }
    return false;
  }

  bool hex4(std::uint32_t& code) {
    // at_ never passes the end of the text, so the subtraction cannot wrap.
    if (text_.size() - at_ < 4) return false;
    for (int i = 0; i < 4; ++i) {
      const char h = text_[at_++];
      const int v = h >= '0' && h <= '9'   ? h - '0'
                    : h >= 'a' && h <= 'f' ? h - 'a' + 10
                    : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                           : -1;
      if (v < 0) return false;
      // Adds to what `code` holds, so callers pass it in as 0; "00e9" gives 233.
      code = code * 16 + static_cast<std::uint32_t>(v);
    }
    return true;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

// Walks the members once, keeping the strings whose names are in `keys` and skipping the rest.
// `values` runs parallel to `keys` and must be at least as long. `whole` becomes true only at the
// closing brace, so every early break ends in the failure path.
bool json_members(std::string_view line, std::span<const std::string_view> keys,
                  std::span<std::optional<std::string>> values) {
  for (auto& v : values) v.reset();
  std::vector<bool> seen(keys.size(), false);
  Reader r(line);
  bool whole = false;
  if (r.take('{')) {
    if (r.take('}')) {
      whole = true;
    } else {
      for (;;) {
        std::string key;
        if (!r.string(&key) || !r.take(':')) break;
        // keys.size() stands for a member that is not wanted.
        std::size_t which = keys.size();
        for (std::size_t i = 0; i < keys.size(); ++i) {
          if (keys[i] == key) which = i;
        }
        // A wanted name counts as seen whatever the type of its value, so a number followed by a
        // string of the same name also fails the line.
        if (which < keys.size() && seen[which]) break;
        if (which < keys.size()) seen[which] = true;
        if (which < keys.size() && r.peek('"')) {
          std::string value;
          if (!r.string(&value)) break;
          values[which] = std::move(value);
        } else if (!r.skip_value()) {
          break;
        }
        // After a comma the loop must find another name, so {"a":1,} is refused.
        if (r.take(',')) continue;
        whole = r.take('}');
        break;
      }
    }
  }
  if (whole && r.at_end()) return true;
  // Values stored before the fault are dropped, so a broken line gives nothing.
  for (auto& v : values) v.reset();
  return false;
}

}  // namespace mirzel
