// ENiGMA's log of JSON lines, read for its newest call to a node.
#include "stamp/enigma_log.h"

#include <optional>
#include <string>

#include "stamp/json_line.h"
#include "stamp/mailer.h"

namespace mirzel {
namespace {

// A log line of ENiGMA's is a few hundred bytes; one far longer (a stack
// trace, say) is passed over.
constexpr std::size_t kLongestEnigmaLine = 16 * 1024;

constexpr std::string_view kComplete = "[BinkP/Caller] Session complete";

// The members a line is read for.
constexpr std::string_view kKeys[] = {"msg", "time", "addr"};
enum Member { kMsg, kTime, kAddr };

// The number a field of a few digits holds.
std::optional<int> digits(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// "2026-05-03T18:28:06.123Z" (the fraction of a second optional): the
// seconds since 1970.
std::optional<std::int64_t> utc_seconds(std::string_view text) {
  if (text.size() < 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':' || text.back() != 'Z') {
    return std::nullopt;
  }
  const std::string_view fraction = text.substr(19, text.size() - 20);
  // Of any length: only its form is read.
  if (!fraction.empty() &&
      (fraction.size() < 2 || fraction.front() != '.' ||
       fraction.find_first_not_of("0123456789", 1) != std::string_view::npos)) {
    return std::nullopt;
  }
  const auto year = digits(text.substr(0, 4)), month = digits(text.substr(5, 2));
  const auto day = digits(text.substr(8, 2)), hour = digits(text.substr(11, 2));
  const auto minute = digits(text.substr(14, 2)), second = digits(text.substr(17, 2));
  if (!year || !month || !day || !hour || !minute || !second || *year < 1970 ||
      !is_calendar_time(*year, *month, *day, *hour, *minute, *second)) {
    return std::nullopt;
  }
  return days_from_civil(*year, *month, *day) * 86400 + *hour * 3600 + *minute * 60 + *second;
}

}  // namespace

bool is_enigma_line(std::string_view line) {
  std::optional<std::string> values[3];
  return json_members(line, kKeys, values) && values[kMsg] && values[kTime] &&
         utc_seconds(*values[kTime]);
}

LogScan newest_enigma_session(std::uint64_t size, const ReadAt& read_at, const SessionQuery& query,
                              const Clock& clock) {
  return newest_timed_line(
      size, read_at, kLongestEnigmaLine, [&](std::string_view line) -> std::optional<LocalTime> {
        // Most lines are told apart by this before their JSON is read.
        if (line.find("Session complete") == std::string_view::npos) return std::nullopt;
        std::optional<std::string> values[3];
        if (!json_members(line, kKeys, values) || values[kMsg] != kComplete || !values[kAddr] ||
            !values[kTime] || !is_one_of(*values[kAddr], query.nodes)) {
          return std::nullopt;
        }
        const std::optional<std::int64_t> seconds = utc_seconds(*values[kTime]);
        return seconds ? clock.local(*seconds) : std::nullopt;
      });
}

}  // namespace mirzel
