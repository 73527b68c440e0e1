// binkd's log lines, and the scan of its log from the end.
#include "stamp/binkd_log.h"

#include <cstring>
#include <deque>
#include <unordered_map>

#include "stamp/log_fields.h"
#include "stamp/log_year.h"
#include "stamp/mailer.h"

namespace mirzel {
namespace {

// A session line is about a hundred bytes; one far longer is not binkd's,
// and is passed over without being held.
constexpr std::size_t kLongestSessionLine = 4096;

// The texts of the lines the scan acts on, after "[PID] ".
constexpr std::string_view kDone = "done (";
constexpr std::string_view kAddress = "addr: ";
constexpr std::string_view kPassword = "pwd protected session";

// The answered calls whose earlier lines are still looked for at one
// time, at most: far more than binkd runs at once, and a bound on memory
// when a flood of unsecured calls fills the log.
constexpr std::size_t kMostOpenCalls = 1024;

// "pwd protected session", then nothing or " (MD5)" and the like.
bool is_password(std::string_view text) {
  return text.starts_with(kPassword) &&
         (text.size() == kPassword.size() || text[kPassword.size()] == ' ');
}

bool take(std::string_view& text, std::string_view word) {
  if (text.substr(0, word.size()) != word) return false;
  text.remove_prefix(word.size());
  return true;
}

// "M DD Mon HH:MM:SS [PID] TEXT", the CR before the LF taken off.
struct BinkdLine {
  LocalTime when;
  std::uint64_t pid = 0;
  std::string_view text;
};

// The PID and the TEXT of a line, found without reading its date, so that
// most lines are passed over by their text alone; none when the line has
// no "[PID] " where binkd writes it.
std::optional<BinkdLine> split_line(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  // "M DD Mon HH:MM:SS [": 19 bytes up to the PID.
  if (line.size() < 19 || line[18] != '[') return std::nullopt;
  std::size_t digits = 0;
  BinkdLine l;
  while (19 + digits < line.size() && is_digit(line[19 + digits]) && digits <= kLongestPid) {
    l.pid = l.pid * 10 + static_cast<std::uint64_t>(line[19 + digits] - '0');
    ++digits;
  }
  if (digits == 0 || digits > kLongestPid || line.substr(19 + digits, 2) != "] ") {
    return std::nullopt;
  }
  l.text = line.substr(21 + digits);
  return l;
}

// The date of a line split_line took apart, or false when it is not
// binkd's.
bool read_date(std::string_view line, BinkdLine& l) {
  if (line[0] == '\0' || std::strchr("!?+- ", line[0]) == nullptr || line[1] != ' ' ||
      line[4] != ' ' || line[8] != ' ' || line[11] != ':' || line[14] != ':' || line[17] != ' ') {
    return false;
  }
  const auto day = two_digits(line, 2, true);
  const auto hour = two_digits(line, 9), minute = two_digits(line, 12);
  const auto second = two_digits(line, 15);
  const auto month = month_named(line.substr(5, 3));
  if (!day || !hour || !minute || !second || !month) return false;
  l.when.month = *month;
  l.when.day = *day;
  l.when.hour = *hour;
  l.when.minute = *minute;
  l.when.second = *second;
  // A day that no year has (a leap year has them all), or a time past the
  // clock's, is not binkd's.
  return is_calendar_time(2000, *month, *day, *hour, *minute, *second);
}

std::optional<BinkdLine> parse_line(std::string_view line) {
  std::optional<BinkdLine> l = split_line(line);
  if (!l || !read_date(line, *l)) return std::nullopt;
  return l;
}

// The session end in the TEXT of a line.
std::optional<SessionEnd> parse_done(const BinkdLine& l) {
  std::string_view rest = l.text;
  SessionEnd end;
  end.when = l.when;
  if (!take(rest, kDone)) return std::nullopt;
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

// A session that ended OK, newest first, as the scan meets it: a call
// binkd made counts at once when it was to the node; one it answered is
// open until the lines before its end show that it was secured (its
// password) and with the node (an address the remote presented), or until
// the scan passes its start.
struct Session {
  std::uint64_t pid = 0;
  std::uint64_t offset = 0;  // of its done line
  LocalTime when;            // no year
  std::string line;
  bool counts = false;
  bool open = false;
  bool secured = false;
  bool with_node = false;
};

// The scan's sessions, and what each line tells of them.
class SessionTrail {
 public:
  explicit SessionTrail(const SessionQuery& query) : query_(query) {}

  // Takes the line at `offset` in; true when the newest session that
  // counts is known.
  bool take_line(std::string_view line, std::uint64_t offset) {
    const std::optional<BinkdLine> l = split_line(line);
    if (l && l->text.starts_with(kDone)) {
      take_done(line, offset);
    } else if (l && !open_.empty() && (l->text.starts_with(kAddress) || is_password(l->text))) {
      if (const std::optional<BinkdLine> whole = parse_line(line))
        take_session_line(*whole, offset);
    }
    return settled(offset);
  }

  // True once the newest session is known, with the scan at `offset`: it
  // counts, and no newer one is open.
  bool settled(std::uint64_t offset) {
    while (!sessions_.empty()) {
      Session& front = sessions_.front();
      if (front.open && front.offset - offset > kSessionSpan) close(front);
      if (front.open) return false;
      if (front.counts) return true;
      sessions_.pop_front();
    }
    return false;
  }

  // The newest session that counts, once take_line said it is known or
  // the first line of the log was taken in; none when there is none.
  const Session* newest(bool at_the_start) {
    if (at_the_start) {
      for (Session& s : sessions_) close(s);
      settled(0);
    }
    return sessions_.empty() || !sessions_.front().counts ? nullptr : &sessions_.front();
  }

 private:
  void take_done(std::string_view line, std::uint64_t offset) {
    std::optional<BinkdLine> l = parse_line(line);
    if (!l) return;
    // An earlier session of the same PID ends here: the open one of that
    // PID began after it, and showed nothing that would make it count.
    if (Session* s = open_session(l->pid)) close(*s);
    const std::optional<SessionEnd> end = parse_done(*l);
    // Nothing older than a session that counts matters.
    if (!end || !end->ok || one_counts_) return;
    Session s;
    s.pid = l->pid;
    s.offset = offset;
    s.when = end->when;
    s.with_node = end->address && matches(*end->address);
    if (end->outgoing) {
      // The call went to the address named; whatever else the remote
      // presented is not taken for it.
      if (!s.with_node) return;
      s.counts = one_counts_ = true;
    } else if (s.with_node && query_.unsecured) {
      s.counts = one_counts_ = true;
    } else {
      if (open_.size() == kMostOpenCalls) return;
      s.open = true;
    }
    s.line = std::string(line);
    sessions_.push_back(std::move(s));
    if (sessions_.back().open) open_[l->pid] = &sessions_.back();
  }

  void take_session_line(const BinkdLine& l, std::uint64_t offset) {
    Session* s = open_session(l.pid);
    if (s == nullptr) return;
    if (s->offset - offset > kSessionSpan) {
      close(*s);
      return;
    }
    std::string_view text = l.text;
    if (take(text, kAddress)) {
      const std::optional<FtnAddress> address = parse_ftn_address(text);
      if (address && matches(*address)) s->with_node = true;
    } else {
      s->secured = true;
    }
    if (s->with_node && (s->secured || query_.unsecured)) {
      s->counts = one_counts_ = true;
      close(*s);
    }
  }

  Session* open_session(std::uint64_t pid) {
    const auto at = open_.find(pid);
    return at == open_.end() ? nullptr : at->second;
  }

  void close(Session& s) {
    if (s.open) open_.erase(s.pid);
    s.open = false;
  }

  bool matches(const FtnAddress& address) const {
    for (const FtnAddress& node : query_.nodes) {
      if (same_node(node, address)) return true;
    }
    return false;
  }

  const SessionQuery& query_;
  // Newest first; a deque, so that the open ones stay where open_ points.
  std::deque<Session> sessions_;
  std::unordered_map<std::uint64_t, Session*> open_;  // of sessions_, by PID
  bool one_counts_ = false;                           // of sessions_
};

}  // namespace

bool is_binkd_line(std::string_view line) { return parse_line(line).has_value(); }

std::optional<SessionEnd> parse_session_end(std::string_view line) {
  std::optional<BinkdLine> l = split_line(line);
  if (!l || !l->text.starts_with(kDone) || !read_date(line, *l)) return std::nullopt;
  return parse_done(*l);
}

LogScan newest_binkd_session(std::uint64_t size, const ReadAt& read_at, const SessionQuery& query,
                             const LocalTime& now) {
  LogScan scan;
  SessionTrail trail(query);
  bool known = false;
  read_lines_backward(
      size, read_at, kLongestSessionLine,
      [&](std::string_view line, std::uint64_t offset) {
        return known = trail.take_line(line, offset);
      },
      scan, [&](std::uint64_t offset) { return known = trail.settled(offset); });
  if (scan.error != 0 || scan.shrank) return scan;
  if (const Session* s = trail.newest(!known)) {
    scan.when = in_latest_year(s->when, now);
    if (scan.when) scan.line = s->line;
  }
  return scan;
}

}  // namespace mirzel
