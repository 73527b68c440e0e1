// BinkIT's binkstats.ini, read for its latest success with a node.
#include "stamp/binkit_stats.h"

#include <algorithm>
#include <optional>
#include <tuple>

#include "stamp/mailer.h"

namespace mirzel {
namespace {

constexpr std::string_view kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Lines of binkstats.ini are short; a far longer one is passed over.
constexpr std::size_t kLongestIniLine = 4096;

// The longest domain BinkIT writes.
constexpr std::size_t kDomainKept = 8;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

// The section a header line opens: whether it is a success, and its
// address; none for a line that is no header of BinkIT's.
struct Section {
  bool success = false;
  std::string_view address;
};

std::optional<Section> parse_section(std::string_view line) {
  line = trimmed(line);
  if (line.size() < 2 || line.front() != '[' || line.back() != ']') return std::nullopt;
  line = line.substr(1, line.size() - 2);
  Section s;
  if (line.starts_with("callout ")) {
    line.remove_prefix(8);
  } else if (line.starts_with("inbound ")) {
    line.remove_prefix(8);
  } else {
    return std::nullopt;
  }
  if (line.starts_with("success: ")) {
    s.success = true;
    line.remove_prefix(9);
  } else if (line.starts_with("failure: ")) {
    line.remove_prefix(9);
  } else {
    return std::nullopt;
  }
  if (!parse_ftn_address(line)) return std::nullopt;
  s.address = line;
  return s;
}

// Two digits, or a SPACE and a digit, at the front of `text`.
std::optional<int> day_of(std::string_view text) {
  if (text.size() < 2 || !is_digit(text[1]) || !(is_digit(text[0]) || text[0] == ' ')) {
    return std::nullopt;
  }
  return (text[0] == ' ' ? 0 : text[0] - '0') * 10 + (text[1] - '0');
}

std::optional<int> digits(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int value = 0;
  for (const char c : text) {
    if (!is_digit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// "Jan  3 2024 13:05:11": the value of a localtime key.
std::optional<LocalTime> parse_local_time(std::string_view text) {
  if (text.size() != 20 || text[3] != ' ' || text[6] != ' ' || text[11] != ' ' || text[14] != ':' ||
      text[17] != ':') {
    return std::nullopt;
  }
  const auto month = std::find(std::begin(kMonths), std::end(kMonths), text.substr(0, 3));
  const auto day = day_of(text.substr(4, 2));
  const auto year = digits(text.substr(7, 4));
  const auto hour = digits(text.substr(12, 2)), minute = digits(text.substr(15, 2));
  const auto second = digits(text.substr(18, 2));
  if (month == std::end(kMonths) || !day || !year || !hour || !minute || !second) {
    return std::nullopt;
  }
  LocalTime t{
      *year, static_cast<int>(month - std::begin(kMonths)) + 1, *day, *hour, *minute, *second, 0};
  if (t.year < 1000 || t.day < 1 || t.day > days_in_month(t.year, t.month) || t.hour > 23 ||
      t.minute > 59 || t.second > 60) {
    return std::nullopt;
  }
  t.weekday = weekday_of(t.year, t.month, t.day);
  return t;
}

// The value of the "localtime" key on `line`, or none when it holds
// another key.
std::optional<LocalTime> local_time_key(std::string_view line) {
  line = trimmed(line);
  if (!line.starts_with("localtime")) return std::nullopt;
  line = trimmed(line.substr(9));
  if (line.empty() || line.front() != '=') return std::nullopt;
  return parse_local_time(trimmed(line.substr(1)));
}

auto order(const LocalTime& t) {
  return std::tie(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

}  // namespace

bool is_binkit_section(std::string_view line) { return parse_section(line).has_value(); }

LogScan newest_binkit_session(std::uint64_t size, const ReadAt& read_at,
                              const SessionQuery& query) {
  LogScan scan;
  if (size > kLargestBinkitStats) {
    scan.too_large = true;
    return scan;
  }
  std::vector<FtnAddress> nodes = query.nodes;
  for (FtnAddress& node : nodes) {
    if (node.domain.size() > kDomainKept) node.domain.resize(kDomainKept);
  }
  // Read backwards, a section's keys come before its header: the time of
  // the section whose header is met next.
  std::optional<LocalTime> time_below;
  std::string time_line;
  read_lines_backward(
      size, read_at, kLongestIniLine,
      [&](std::string_view line, std::uint64_t) {
        if (const std::optional<LocalTime> t = local_time_key(line)) {
          time_below = t;
          time_line = std::string(line);
        } else if (const std::optional<Section> s = parse_section(line)) {
          if (s->success && time_below && is_one_of(s->address, nodes) &&
              (!scan.when || order(*time_below) > order(*scan.when))) {
            scan.when = time_below;
            scan.line = time_line;
          }
          time_below.reset();
        }
        return false;
      },
      scan);
  if (scan.error != 0 || scan.shrank) scan.when.reset();
  return scan;
}

}  // namespace mirzel
