// qico's log lines, and the scan of its log from the end.
#include "stamp/qico_log.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "stamp/log_year.h"
#include "stamp/mailer.h"

namespace mirzel {
namespace {

constexpr std::string_view kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A session line is well under this; a far longer one is not qico's.
constexpr std::size_t kLongestSessionLine = 4096;

// What a session's end says, after the line's "NAME[PID]".
constexpr std::string_view kSession = "]: session with ";

// Names and PIDs of more characters are not qico's.
constexpr std::size_t kLongestName = 32;
constexpr std::size_t kLongestPid = 10;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Two digits, or a SPACE and a digit, at `text[at]`.
std::optional<int> two_digits(std::string_view text, std::size_t at, bool space_first = false) {
  const char tens = text[at], ones = text[at + 1];
  if (!is_digit(ones) || !(is_digit(tens) || (space_first && tens == ' '))) return std::nullopt;
  return (tens == ' ' ? 0 : tens - '0') * 10 + (ones - '0');
}

// "DD Mon YY HH:MM:SS NAME[PID]: " at the front of a line: its time (the
// year's two digits in `year`) and the text after it.
struct QicoLine {
  LocalTime when;
  std::string_view text;
};

std::optional<QicoLine> parse_line(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // "DD Mon YY HH:MM:SS ": 19 bytes up to the name.
  if (line.size() < 19 || line[2] != ' ' || line[6] != ' ' || line[9] != ' ' || line[12] != ':' ||
      line[15] != ':' || line[18] != ' ') {
    return std::nullopt;
  }
  const auto day = two_digits(line, 0, true), year = two_digits(line, 7);
  const auto hour = two_digits(line, 10), minute = two_digits(line, 13);
  const auto second = two_digits(line, 16);
  const auto month = std::find(std::begin(kMonths), std::end(kMonths), line.substr(3, 3));
  if (!day || !year || !hour || !minute || !second || month == std::end(kMonths)) {
    return std::nullopt;
  }
  QicoLine q;
  q.when = {*year, static_cast<int>(month - std::begin(kMonths)) + 1, *day, *hour, *minute, *second,
            0};
  if (*day < 1 || *day > days_in_month(2000, q.when.month) || *hour > 23 || *minute > 59 ||
      *second > 60) {
    return std::nullopt;
  }
  std::string_view rest = line.substr(19);
  const std::size_t open = rest.find('[');
  if (open == 0 || open == std::string_view::npos || open > kLongestName) return std::nullopt;
  for (std::size_t i = 0; i < open; ++i) {
    if (rest[i] == ' ' || rest[i] == ']' || static_cast<unsigned char>(rest[i]) < 0x20) {
      return std::nullopt;
    }
  }
  std::size_t pid = 0;
  while (open + 1 + pid < rest.size() && is_digit(rest[open + 1 + pid])) ++pid;
  if (pid == 0 || pid > kLongestPid || rest.substr(open + 1 + pid, 3) != "]: ") return std::nullopt;
  q.text = rest.substr(open + 4 + pid);
  return q;
}

}  // namespace

bool is_qico_line(std::string_view line) { return parse_line(line).has_value(); }

LogScan newest_qico_session(std::uint64_t size, const ReadAt& read_at, const SessionQuery& query,
                            const LocalTime& now) {
  LogScan scan;
  std::vector<FtnAddress> nodes = query.nodes;
  for (FtnAddress& node : nodes) node.domain.clear();
  read_lines_backward(
      size, read_at, kLongestSessionLine,
      [&](std::string_view line, std::uint64_t) {
        // Most lines are told apart by this before their date is read.
        if (line.find(kSession) == std::string_view::npos) return false;
        const std::optional<QicoLine> q = parse_line(line);
        if (!q || !q->text.starts_with(kSession.substr(3))) return false;
        std::string_view rest = q->text.substr(kSession.size() - 3);
        const std::size_t space = rest.find(' ');
        if (space == std::string_view::npos) return false;
        const std::string_view address = rest.substr(0, space);
        rest.remove_prefix(space);
        if (!rest.starts_with(" successful") || (rest.size() > 11 && rest[11] != ' ')) {
          return false;
        }
        if (!is_one_of(address, nodes)) return false;
        const std::optional<LocalTime> when = in_latest_year_ending(q->when, q->when.year, now);
        if (!when) return false;
        scan.when = when;
        scan.line = std::string(line);
        return true;
      },
      scan);
  return scan;
}

}  // namespace mirzel
