// binkd's session lines, and the scan of its log from the end.
#include "stamp/binkd_log.h"

#include <string.h>

#include <algorithm>
#include <cstring>
#include <tuple>
#include <vector>

namespace mirzel {
namespace {

constexpr std::string_view kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A session line is about a hundred bytes; one far longer is not binkd's,
// and is passed over without being held.
constexpr std::size_t kLongestSessionLine = 4096;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The number of 1 to 5 digits at the front of `text`, taken off it; none
// when there are no digits or the number is above 65535.
std::optional<int> take_number(std::string_view& text) {
  std::size_t n = 0;
  int value = 0;
  while (n < text.size() && n < 6 && is_digit(text[n])) value = value * 10 + (text[n++] - '0');
  if (n == 0 || n > 5 || value > 65535) return std::nullopt;
  text.remove_prefix(n);
  return value;
}

bool take(std::string_view& text, std::string_view word) {
  if (text.substr(0, word.size()) != word) return false;
  text.remove_prefix(word.size());
  return true;
}

// Two digits, or a SPACE and a digit, at `text[at]`.
std::optional<int> two_digits(std::string_view text, std::size_t at, bool space_first = false) {
  const char tens = text[at], ones = text[at + 1];
  if (!is_digit(ones) || !(is_digit(tens) || (space_first && tens == ' '))) return std::nullopt;
  return (tens == ' ' ? 0 : tens - '0') * 10 + (ones - '0');
}

auto moment_key(const LocalTime& t) { return std::tie(t.month, t.day, t.hour, t.minute, t.second); }

// True when `line` ends a session OK with one of `nodes`; its time then
// goes to `when`.
bool is_wanted(std::string_view line, std::span<const FtnAddress> nodes, LocalTime& when) {
  const std::optional<SessionEnd> end = parse_session_end(line);
  if (!end || !end->ok || !end->address) return false;
  for (const FtnAddress& node : nodes) {
    if (same_node(node, *end->address)) {
      when = end->when;
      return true;
    }
  }
  return false;
}

}  // namespace

std::optional<FtnAddress> parse_ftn_address(std::string_view text) {
  FtnAddress a;
  const auto zone = take_number(text);
  if (!zone || !take(text, ":")) return std::nullopt;
  const auto net = take_number(text);
  if (!net || !take(text, "/")) return std::nullopt;
  const auto node = take_number(text);
  if (!node) return std::nullopt;
  a.zone = *zone;
  a.net = *net;
  a.node = *node;
  if (take(text, ".")) {
    const auto point = take_number(text);
    if (!point) return std::nullopt;
    a.point = *point;
  }
  if (take(text, "@")) {
    if (text.empty()) return std::nullopt;
    for (const char c : text) {
      const bool allowed = is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           c == '.' || c == '-' || c == '_';
      if (!allowed) return std::nullopt;
      a.domain += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    text = {};
  }
  if (!text.empty()) return std::nullopt;
  return a;
}

bool same_node(const FtnAddress& wanted, const FtnAddress& logged) {
  return wanted.zone == logged.zone && wanted.net == logged.net && wanted.node == logged.node &&
         wanted.point == logged.point && (wanted.domain.empty() || wanted.domain == logged.domain);
}

std::optional<SessionEnd> parse_session_end(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // "M DD Mon HH:MM:SS [PID] ": 19 bytes up to the PID.
  if (line.size() < 19 || std::strchr("!?+- ", line[0]) == nullptr || line[0] == '\0' ||
      line[1] != ' ' || line[4] != ' ' || line[8] != ' ' || line[11] != ':' || line[14] != ':' ||
      line[17] != ' ' || line[18] != '[') {
    return std::nullopt;
  }
  SessionEnd end;
  const auto day = two_digits(line, 2, true);
  const auto hour = two_digits(line, 9), minute = two_digits(line, 12);
  const auto second = two_digits(line, 15);
  const auto month = std::find(std::begin(kMonths), std::end(kMonths), line.substr(5, 3));
  if (!day || !hour || !minute || !second || month == std::end(kMonths)) return std::nullopt;
  end.when.month = static_cast<int>(month - std::begin(kMonths)) + 1;
  end.when.day = *day;
  end.when.hour = *hour;
  end.when.minute = *minute;
  end.when.second = *second;
  // A day that no year has (a leap year has them all), or a time past the
  // clock's, is not binkd's.
  if (*day < 1 || *day > days_in_month(2000, end.when.month) || *hour > 23 || *minute > 59 ||
      *second > 60) {
    return std::nullopt;
  }

  std::string_view rest = line.substr(19);
  std::size_t pid = 0;
  while (pid < rest.size() && is_digit(rest[pid])) ++pid;
  if (pid == 0) return std::nullopt;
  rest.remove_prefix(pid);
  if (!take(rest, "] done (")) return std::nullopt;
  if (take(rest, "to ")) {
    end.outgoing = true;
  } else if (!take(rest, "from ")) {
    return std::nullopt;
  }
  const std::size_t comma = rest.find(", ");
  if (comma == std::string_view::npos) return std::nullopt;
  const std::string_view address = rest.substr(0, comma);
  rest.remove_prefix(comma + 2);
  if (address != "?") {
    end.address = parse_ftn_address(address);
    if (!end.address) return std::nullopt;
  }
  if (take(rest, "OK")) {
    end.ok = true;
  } else if (!take(rest, "failed")) {
    return std::nullopt;
  }
  if (rest.empty() || (rest.front() != ',' && rest.front() != ')')) return std::nullopt;
  return end;
}

LocalTime in_latest_year(LocalTime when, const LocalTime& now) {
  int year = now.year;
  if (moment_key(when) > moment_key(now)) --year;
  while (when.day > days_in_month(year, when.month)) --year;
  when.year = year;
  when.weekday = weekday_of(year, when.month, when.day);
  return when;
}

LogScan newest_session(std::uint64_t size, const ReadAt& read_at, std::span<const FtnAddress> nodes,
                       const LocalTime& now) {
  LogScan scan;
  std::vector<char> block(kBlockSize);
  // The bytes of the line being gathered, which runs on past the block
  // read last; `complete` once the LF that ends it was seen (the bytes
  // after the last LF of the log are a line binkd is still writing), and
  // `too_long` when it outgrew any session line.
  std::string pending;
  bool complete = false;
  bool too_long = false;
  // Looks at one whole line; true when it is the one wanted.
  auto found = [&](std::string_view line) {
    LocalTime when;
    if (!complete || too_long || !is_wanted(line, nodes, when)) return false;
    scan.when = in_latest_year(when, now);
    scan.line = std::string(line);
    return true;
  };

  std::uint64_t end = size;
  while (end > 0) {
    const std::uint64_t start = end > kBlockSize ? end - kBlockSize : 0;
    const std::size_t want = static_cast<std::size_t>(end - start);
    std::size_t have = 0;
    while (have < want) {
      ++scan.reads;
      const std::int64_t n =
          read_at(start + have, std::span<char>(block.data() + have, want - have));
      if (n < 0) {
        scan.error = static_cast<int>(-n);
        return scan;
      }
      if (n == 0) {
        scan.shrank = true;
        return scan;
      }
      have += static_cast<std::size_t>(n);
      scan.bytes_read += static_cast<std::uint64_t>(n);
    }
    std::size_t stop = want;  // the bytes of the block not yet looked at
    for (;;) {
      const void* lf = stop == 0 ? nullptr : ::memrchr(block.data(), '\n', stop);
      if (lf == nullptr) {
        // The line goes on in the block before this one.
        if (pending.size() + stop > kLongestSessionLine) {
          too_long = true;
          pending.clear();
        } else if (!too_long) {
          pending.insert(0, block.data(), stop);
        }
        break;
      }
      const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(lf) - block.data());
      const std::string_view piece(block.data() + at + 1, stop - at - 1);
      if (pending.empty() ? found(piece) : found(std::string(piece) + pending)) return scan;
      pending.clear();
      complete = true;
      too_long = false;
      stop = at;
    }
    end = start;
  }
  // The first line of the log has no LF before it.
  found(pending);
  return scan;
}

}  // namespace mirzel
