// binkd's log lines, and the scan of its log from the end.
#include "stamp/binkd_log.h"

#include <algorithm>
#include <cstring>

#include "stamp/log_year.h"
#include "stamp/mailer.h"

namespace mirzel {
namespace {

constexpr std::string_view kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A session line is about a hundred bytes; one far longer is not binkd's,
// and is passed over without being held.
constexpr std::size_t kLongestSessionLine = 4096;

// What ends a session; most lines of a log are not this, and are told
// apart by it before their date is read.
constexpr std::string_view kDone = "] done (";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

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

// "M DD Mon HH:MM:SS [PID] " at the front of a line: its time, its PID
// and the text after it.
struct LinePrefix {
  LocalTime when;
  std::string_view pid;
  std::string_view text;
};

std::optional<LinePrefix> parse_prefix(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // "M DD Mon HH:MM:SS [": 19 bytes up to the PID.
  if (line.size() < 19 || line[0] == '\0' || std::strchr("!?+- ", line[0]) == nullptr ||
      line[1] != ' ' || line[4] != ' ' || line[8] != ' ' || line[11] != ':' || line[14] != ':' ||
      line[17] != ' ' || line[18] != '[') {
    return std::nullopt;
  }
  LinePrefix p;
  const auto day = two_digits(line, 2, true);
  const auto hour = two_digits(line, 9), minute = two_digits(line, 12);
  const auto second = two_digits(line, 15);
  const auto month = std::find(std::begin(kMonths), std::end(kMonths), line.substr(5, 3));
  if (!day || !hour || !minute || !second || month == std::end(kMonths)) return std::nullopt;
  p.when.month = static_cast<int>(month - std::begin(kMonths)) + 1;
  p.when.day = *day;
  p.when.hour = *hour;
  p.when.minute = *minute;
  p.when.second = *second;
  // A day that no year has (a leap year has them all), or a time past the
  // clock's, is not binkd's.
  if (*day < 1 || *day > days_in_month(2000, p.when.month) || *hour > 23 || *minute > 59 ||
      *second > 60) {
    return std::nullopt;
  }
  std::string_view rest = line.substr(19);
  std::size_t digits = 0;
  while (digits < rest.size() && is_digit(rest[digits])) ++digits;
  if (digits == 0 || rest.substr(digits, 2) != "] ") return std::nullopt;
  p.pid = rest.substr(0, digits);
  p.text = rest.substr(digits + 2);
  return p;
}

}  // namespace

bool is_binkd_line(std::string_view line) { return parse_prefix(line).has_value(); }

std::optional<SessionEnd> parse_session_end(std::string_view line) {
  if (line.find(kDone) == std::string_view::npos) return std::nullopt;
  const std::optional<LinePrefix> prefix = parse_prefix(line);
  if (!prefix) return std::nullopt;
  std::string_view rest = prefix->text;
  SessionEnd end;
  end.when = prefix->when;
  if (!take(rest, "done (")) return std::nullopt;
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

LogScan newest_binkd_session(std::uint64_t size, const ReadAt& read_at, const SessionQuery& query,
                             const LocalTime& now) {
  LogScan scan;
  const auto visit = [&](std::string_view line, std::uint64_t) {
    const std::optional<SessionEnd> end = parse_session_end(line);
    if (!end || !end->ok || !end->address) return false;
    for (const FtnAddress& node : query.nodes) {
      if (!same_node(node, *end->address)) continue;
      scan.when = in_latest_year(end->when, now);
      scan.line = std::string(line);
      return true;
    }
    return false;
  };
  read_lines_backward(size, read_at, kLongestSessionLine, visit, scan);
  return scan;
}

}  // namespace mirzel
