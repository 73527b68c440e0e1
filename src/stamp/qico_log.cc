// qico's log lines, and the scan of its log from the end.
#include "stamp/qico_log.h"

#include <optional>
#include <vector>

#include "stamp/log_fields.h"
#include "stamp/log_year.h"
#include "stamp/mailer.h"

namespace mirzel {
namespace {

// A session line is well under this; a far longer one is not qico's.
constexpr std::size_t kLongestSessionLine = 4096;

// What a session's end says, after the line's "NAME[PID]".
constexpr std::string_view kSession = "]: session with ";

// A name of more characters is not qico's.
constexpr std::size_t kLongestName = 32;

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
  const auto month = month_named(line.substr(3, 3));
  // A day that no year has (a leap year has them all), or a time past the
  // clock's, is not qico's.
  if (!day || !year || !hour || !minute || !second || !month ||
      !is_calendar_time(2000, *month, *day, *hour, *minute, *second)) {
    return std::nullopt;
  }
  QicoLine q;
  q.when = {*year, *month, *day, *hour, *minute, *second, 0};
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
  std::vector<FtnAddress> nodes = query.nodes;
  for (FtnAddress& node : nodes) node.domain.clear();
  return newest_timed_line(
      size, read_at, kLongestSessionLine, [&](std::string_view line) -> std::optional<LocalTime> {
        // Most lines are told apart by this before their date is read.
        if (line.find(kSession) == std::string_view::npos) return std::nullopt;
        const std::optional<QicoLine> q = parse_line(line);
        if (!q || !q->text.starts_with(kSession.substr(3))) return std::nullopt;
        std::string_view rest = q->text.substr(kSession.size() - 3);
        const std::size_t space = rest.find(' ');
        if (space == std::string_view::npos) return std::nullopt;
        const std::string_view address = rest.substr(0, space);
        rest.remove_prefix(space);
        if (!rest.starts_with(" successful") || (rest.size() > 11 && rest[11] != ' ')) {
          return std::nullopt;
        }
        if (!is_one_of(address, nodes)) return std::nullopt;
        return in_latest_year_ending(q->when, q->when.year, now);
      });
}

}  // namespace mirzel
