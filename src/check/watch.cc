// What callers see: the age of the times, the height of the bulletin, the
// exports that would write over it.
#include "check/watch.h"

#include <algorithm>

#include "bulletin/frames.h"
#include "bulletin/mail_time.h"
#include "check/board_reading.h"
#include "check/shipped_exports.h"
#include "check/texts.h"
#include "input/config_layout.h"
#include "stamp/posix_stamp.h"
#include "view/view.h"

namespace mirzel {
namespace {

// Judges a finished check from a caller's side and adds what it finds to the shared list.
// add_watch_findings() drives it: the ages of the network times if a limit was given, then the
// height of the tallest bulletin, then each bulletin's path against the output names parsed from
// the shipped export configuration. The parsers for durations and export lines and the row counter
// are also open to other code. Times are compared as whole seconds, so the constants here serve
// both the parsing and the wording.
constexpr std::int64_t kMinute = 60;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr std::int64_t kDay = 24 * kHour;
// A time further ahead than this was written by a clock or in a zone that
// is wrong; nearer, it may be a zone apart or a clock a little fast.
constexpr std::int64_t kAheadAllowed = kDay;

// Draws nothing: it keeps the number of the row it was handed last, which is the count as long as
// rows are numbered upwards from 1. Without any row it stays 0.
class RowCount final : public Writer {
 public:
  void row(std::uint64_t number, const Row&, int) override { rows_ = number; }
  std::uint64_t rows() const { return rows_; }

 private:
  std::uint64_t rows_ = 0;
};

std::string count_of(std::int64_t n, const char* unit) {
  return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
}

// A span as a sysop reads it: minutes below two hours, hours below two
// days, then days; each rounded down.
std::string span_words(std::int64_t seconds) {
  // 7199 seconds read "119 minutes" and 7200 read "2 hours", so an hour or a day is never given in
  // the singular.
  if (seconds < 2 * kHour) return count_of(seconds / kMinute, "minute");
  if (seconds < 2 * kDay) return count_of(seconds / kHour, "hour");
  return count_of(seconds / kDay, "day");
}

void look_at_time(std::vector<Finding>& out, int line, const NetworkPlan& net,
                  const std::string& time_text, const CheckOptions& o) {
  const char kind_letter = log_kind_of(net.log_kind);
  // Another kind has a warning of its own, and no time.
  if (kind_letter == 0) return;
  const std::string kind(1, kind_letter);
  const std::string what = "the time " + visible(time_text) + " of " + visible(net.log_path);
  const std::optional<LocalTime> when = time_of_text(kind[0], time_text);
  // Either step may fail, the reading of the text or the turning of it into seconds; both end in
  // the same note.
  const std::optional<std::int64_t> written = when ? seconds_of_local(*when) : std::nullopt;
  if (!written) {
    out.push_back({line, Severity::kNote,
                   what + " is not a date that --max-age can read (kind " + kind + ": " +
                       (kind == "P" ? "\"Mon Dec 21 02:15:07 2026\"" : "\"2026-12-21 02:15\"") +
                       "), so its age is not known"});
    return;
  }
  const std::int64_t age = o.now - *written;
  // The age is negative for a time ahead of now. One up to a full day ahead, 86400 seconds
  // included, passes without a word.
  if (age < -kAheadAllowed) {
    out.push_back({line, Severity::kWarning,
                   what + " is " + span_words(-age) +
                       " ahead of now: a clock or a time zone is wrong where it was written"});
  } else if (age > *o.max_age) {
    // Reads max_age unchecked: add_watch_findings() comes here only when it is set. An age equal
    // to the limit is still good.
    out.push_back({line, Severity::kWarning,
                   what + " is " + span_words(age) + " old, more than --max-age=" + o.max_age_text +
                       ": is the log still written after each mail run?"});
  }
}

void look_at_ages(std::vector<Finding>& out, const CheckResult& r, const CheckOptions& o) {
  for (std::size_t k = 0; k < r.networks.size(); ++k) {
    const NetworkPlan& net = r.networks[k];
    // The index in r.networks picks the line, so the networks must stand in the order of their
    // records in the configuration.
    const int line = line_of(static_cast<int>(k), RecordField::kLogPath);
    if (net.read == NetworkRead::kRead) look_at_time(out, line, net, net.time_text, o);
    // The second reading is judged only when its time text is another one, so that one time does
    // not give two findings.
    if (net.second_differs && net.second_read == NetworkRead::kRead &&
        net.second_time_text != net.time_text) {
      look_at_time(out, line, net, net.second_time_text, o);
    }
  }
}

void look_at_height(std::vector<Finding>& out, const CheckResult& r) {
  std::uint64_t rows = 0;
  for (const BulletinPlan& b : r.bulletins) {
    // Bulletins that are not complete do not count. Only the greatest height is kept, so there is
    // at most one note however many bulletins are too tall.
    if (b.complete) rows = std::max(rows, b.rows);
  }
  if (rows <= kScreenHeight) return;
  out.push_back({0, Severity::kNote,
                 "the bulletin is " + std::to_string(rows) + " rows tall, more than the " +
                     std::to_string(kScreenHeight) +
                     " rows of a caller's screen: its first rows scroll away unless the host "
                     "pauses (each network takes three rows)"});
}

void look_at_exports(std::vector<Finding>& out, const CheckResult& r, BoardFiles& files) {
  const std::vector<ExportLine> exports = shipped_exports();
  for (const BulletinPlan& b : r.bulletins) {
    // Only names that pass the path rules are looked up as files to create.
    if (check_path(b.path) != PathVerdict::kOk) continue;
    const CreateLook bulletin = files.look_create(b.path);
    for (const ExportLine& e : exports) {
      // Compares what the two lookups found, not the spelling of the two names.
      if (!same_target(bulletin, files.look_create(e.name))) continue;
      out.push_back({b.line, Severity::kWarning,
                     visible(b.path) + " is where the shipped write-exports.conf writes its " +
                         e.format + " export (mirzel-view --to=" + e.format + " -o " + e.name +
                         "): with that drop-in each good run replaces this bulletin with the " +
                         "export; give one of them another name"});
    }
  }
}

}  // namespace

std::optional<std::int64_t> parse_duration(std::string_view text) {
  // 36,600 days, or 3,162,240,000 seconds: more than 32 bits hold signed, hence the 64-bit type.
  constexpr std::int64_t kMost = 100 * 366 * kDay;
  if (text.empty()) return std::nullopt;
  std::int64_t total = 0;
  while (!text.empty()) {
    std::int64_t n = 0;
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
      n = n * 10 + (text[digits] - '0');
      // Tested at each digit, so n is at most kMost before the next multiplication and a long run
      // of digits cannot overflow.
      if (n > kMost) return std::nullopt;
      ++digits;
    }
    // Refuses a unit without a number ("d") and a number without a unit ("12").
    if (digits == 0 || digits == text.size()) return std::nullopt;
    std::int64_t unit = 0;
    switch (text[digits]) {
      case 's': unit = 1; break;
      case 'm': unit = kMinute; break;
      case 'h': unit = kHour; break;
      case 'd': unit = kDay; break;
      case 'w': unit = 7 * kDay; break;
      default: return std::nullopt;
    }
    // Dividing the room left avoids overflow in n * unit. For "1d12h" the total is 86400 after the
    // first part, and 12 * 3600 brings it to 129600. Units may come in any order and repeat.
    if (n > (kMost - total) / unit) return std::nullopt;
    total += n * unit;
    text.remove_prefix(digits + 1);
  }
  return total;
}

std::uint64_t screen_rows(std::string_view bulletin) {
  RowCount count;
  draw(bulletin, count);
  return count.rows();
}

std::vector<ExportLine> exports_of(std::string_view conf) {
  std::vector<ExportLine> out;
  constexpr std::string_view kKey = "ExecStartPost=";
  while (!conf.empty()) {
    const std::size_t end = conf.find('\n');
    std::string_view line = conf.substr(0, end);
    // A last line without LF leaves conf empty, which ends the loop.
    conf = end == std::string_view::npos ? std::string_view() : conf.substr(end + 1);
    // The key must start the line: an indented or commented one is passed over.
    if (line.substr(0, kKey.size()) != kKey) continue;
    line.remove_prefix(kKey.size());
    // The words of mirzel-view's command line that name the form and the
    // file, in each spelling its options take.
    ExportLine e;
    // Points at the field of `e` that the next word fills, after an option written apart from its
    // value.
    std::string* value_next = nullptr;
    while (!line.empty()) {
      const std::size_t space = line.find(' ');
      const std::string_view word = line.substr(0, space);
      line = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
      if (word.empty()) continue;
      // Comes before the option tests, so a word that follows -o or --to is its value even if it
      // begins with a dash.
      if (value_next != nullptr) {
        *value_next = word;
        value_next = nullptr;
      } else if (word == "-o" || word == "--output") {
        value_next = &e.name;
      } else if (word == "--to") {
        value_next = &e.format;
      } else if (word.substr(0, 2) == "-o") {
        // The lone "-o" was taken above, so here the name is joined on, as in -oNAME. "--output="
        // does not match, its second character being a dash.
        e.name = word.substr(2);
      } else if (word.substr(0, 9) == "--output=") {
        e.name = word.substr(9);
      } else if (word.substr(0, 5) == "--to=") {
        e.format = word.substr(5);
      }
    }
    // A command without an output name writes no file to compare and is dropped; one without a
    // format is kept with that field empty. When an option is repeated, the last one counts.
    if (!e.name.empty()) out.push_back(std::move(e));
  }
  return out;
}

std::vector<ExportLine> shipped_exports() { return exports_of(kShippedWriteExports); }

void add_watch_findings(std::vector<Finding>& out, const CheckResult& r, BoardFiles& files,
                        const CheckOptions& o) {
  // Without a loaded configuration there are no networks or bulletins to judge.
  if (!r.loaded) return;
  if (o.max_age) look_at_ages(out, r, o);
  look_at_height(out, r);
  look_at_exports(out, r, files);
}

}  // namespace mirzel
