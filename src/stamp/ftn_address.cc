// Reading and comparing FidoNet-style addresses.
#include "stamp/ftn_address.h"

namespace mirzel {
namespace {

// Parses an address from left to right and compares the result with the nodes wanted. The helpers
// take_number and take each cut what they recognise off the front of the same view, so the order
// of the calls in parse_ftn_address is the grammar itself. is_one_of parses a logged text once and
// tries it against each node with same_node.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The number of 1 to 5 digits at the front of `text`, taken off it; none
// when there are no digits or the number is above 65535.
std::optional<int> take_number(std::string_view& text) {
  std::size_t n = 0;
  int value = 0;
  while (n < text.size() && n < 6 && is_digit(text[n])) value = value * 10 + (text[n++] - '0');
  // The loop takes up to six digits so that a longer number is seen and refused: "123456" gives
  // none, not 12345 with a 6 left over. Six digits still fit an int.
  if (n == 0 || n > 5 || value > 65535) return std::nullopt;
  text.remove_prefix(n);
  return value;
}

// On a mismatch `text` is left untouched, which lets the parser try for an optional '.' or '@' and
// go on.
bool take(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}

}  // namespace

std::optional<FtnAddress> parse_ftn_address(std::string_view text) {
  FtnAddress a;
  const auto zone = take_number(text);
  if (!zone || !take(text, ':')) return std::nullopt;
  const auto net = take_number(text);
  if (!net || !take(text, '/')) return std::nullopt;
  const auto node = take_number(text);
  if (!node) return std::nullopt;
  a.zone = *zone;
  a.net = *net;
  a.node = *node;
  // A '.' must be followed by a number, so "1:103/705." is no address, while "1:103/705" has point
  // 0.
  if (take(text, '.')) {
    const auto point = take_number(text);
    if (!point) return std::nullopt;
    a.point = *point;
  }
  if (take(text, '@')) {
    if (text.empty()) return std::nullopt;
    for (const char c : text) {
      const bool allowed = is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           c == '.' || c == '-' || c == '_';
      if (!allowed) return std::nullopt;
      // Lower case here is what lets same_node compare domains byte for byte.
      a.domain += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    text = {};
  }
  // Catches whatever no step took, such as the "x" of "1:103/705x".
  if (!text.empty()) return std::nullopt;
  return a;
}

// The order of the arguments matters: a wanted node without a domain matches any domain, but a
// logged address without one does not match a wanted node that has one.
bool same_node(const FtnAddress& wanted, const FtnAddress& logged) {
  return wanted.zone == logged.zone && wanted.net == logged.net && wanted.node == logged.node &&
         wanted.point == logged.point && (wanted.domain.empty() || wanted.domain == logged.domain);
}

bool is_one_of(std::string_view text, std::span<const FtnAddress> nodes) {
  const std::optional<FtnAddress> logged = parse_ftn_address(text);
  if (!logged) return false;
  for (const FtnAddress& node : nodes) {
    if (same_node(node, *logged)) return true;
  }
  return false;
}

}  // namespace mirzel
