// Checking a board directory: a whole run through CheckHost decides the
// error and the plan; the bytes of the inputs, read with the run's own
// reader, give the warnings and notes.
#include "check/check.h"

#include <algorithm>
#include <functional>
#include <new>
#include <optional>

#include "bulletin/frames.h"
#include "bulletin/mail_time.h"
#include "check/check_host.h"
#include "check/texts.h"
#include "failure/failure_code.h"
#include "failure/run_context.h"
#include "failure/run_end.h"
#include "host/path_name.h"
#include "input/config.h"
#include "input/input_file.h"
#include "run/run.h"

namespace mirzel {
namespace {

constexpr std::size_t kMaxConfigLines = 9 + 5 * kNetSlots + 1;  // one past the last a run reads
constexpr int kNameLine = 10;
constexpr int kLogLine = 11;
constexpr int kKindLine = 12;
constexpr std::size_t kLongestName = 77;

int record_line(int first, int record) { return first + 5 * record; }

// --- Reading inputs with the run's own reader --------------------------------

struct Reading {
  bool opened = false;
  std::optional<FailureCode> failure;  // what ended the reading early
  bool fifo = false;                   // a FIFO: not opened at all
};

// Reads `path` as file `number`, handing each line to `take` until it
// returns false or the data ends.
Reading read_text(Host& files, Probe& probe, const std::string& path, int number, Sharing sharing,
                  const std::function<bool(std::string)>& take) {
  CheckHost host(files, probe);
  RunContext state(host);
  Reading r;
  try {
    open_input(state, path, number, sharing, number == 1 ? FileRole::kConfig : FileRole::kLog);
    r.opened = true;
    while (!at_end(state, number)) {
      std::string line(read_line(state, number));
      if (!take(std::move(line))) break;
    }
  } catch (const RunStop&) {
    r.failure = state.account.failure()->code;
  } catch (const std::bad_alloc&) {
    r.failure = FailureCode::kOutOfMemory;
  }
  if (r.opened) close_input(state, number);
  r.fifo = !host.fifo_input().empty();
  return r;
}

struct LogLook {
  Reading reading;
  std::optional<std::string> first;  // the first non-empty line
  bool more = false;                 // another non-empty line follows it
};

LogLook look_at_log(Host& files, Probe& probe, const std::string& path) {
  LogLook look;
  look.reading = read_text(files, probe, path, 2, Sharing::kDenyNone, [&](std::string line) {
    if (line.empty()) return true;
    if (look.first) {
      look.more = true;
      return false;
    }
    look.first = std::move(line);
    return true;
  });
  return look;
}

// --- What the run did ---------------------------------------------------------

struct Trace {
  bool config_opened = false;
  bool loaded = false;              // the configuration was read and closed
  int pass = 0;                     // 1 or 2 once loaded
  int entry = 0;                    // entries of the pass whose log was read and closed
  bool created = false;             // the pass's bulletin was created
  std::vector<std::string> echoes;  // of the first pass
  bool failed = false;
  std::string message, location, report_line;
};

// The message of a failure report, matched against every code's text.
std::string report_message(const std::string& report) {
  std::string best;
  for (int code = 1; code <= 255; ++code) {
    const std::string message(failure_message(static_cast<FailureCode>(code)));
    if (message.size() > best.size() &&
        report.compare(2, message.size() + 4, message + " in ") == 0) {
      best = message;
    }
  }
  return best;
}

Trace trace_run(const std::vector<HostEvent>& events) {
  Trace t;
  bool config_seen = false;
  for (const HostEvent& e : events) {
    switch (e.kind) {
      case EventKind::kOpenRead:
        if (!config_seen) t.config_opened = e.error == 0;
        config_seen = true;
        break;
      case EventKind::kCloseRead:
        if (t.loaded) {
          ++t.entry;
        } else {
          t.loaded = true;
          t.pass = 1;
        }
        break;
      case EventKind::kCreate: t.created = t.created || e.error == 0; break;
      case EventKind::kCloseWrite:
        ++t.pass;
        t.entry = 0;
        t.created = false;
        break;
      case EventKind::kConsole:
        // A report starts with its own line end; an echoed log line never
        // does, since a line cannot begin with the CR that would end it.
        if (e.text.size() >= 13 && e.text.compare(0, 2, "\r\n") == 0) {
          t.failed = true;
          t.message = report_message(e.text);
          t.location = e.text.substr(e.text.size() - 11, 9);
          t.report_line = e.text.substr(2, e.text.size() - 4);
          return t;
        }
        if (t.loaded && t.pass == 1 && e.text.size() >= 2) {
          t.echoes.push_back(e.text.substr(0, e.text.size() - 2));
        }
        break;
    }
  }
  return t;
}

// --- Findings ---------------------------------------------------------------

class Findings {
 public:
  void add(int line, Severity severity, std::string text) {
    list_.push_back({line, severity, std::move(text)});
  }
  // A blank around a value is what went wrong on a line whose error a run
  // meets, and a warning elsewhere.
  void add_blank(int line, int error_line, std::string text) {
    add(line, line == error_line ? Severity::kNote : Severity::kWarning, std::move(text));
  }
  std::vector<Finding> sorted() {
    std::stable_sort(list_.begin(), list_.end(),
                     [](const Finding& a, const Finding& b) { return a.line < b.line; });
    return std::move(list_);
  }

 private:
  std::vector<Finding> list_;
};

std::string log_error_text(const std::string& message, const std::string& path, Probe& probe) {
  const std::string shown = visible(path);
  const FailureCode code = [&] {
    for (int c = 1; c <= 255; ++c) {
      if (failure_message(static_cast<FailureCode>(c)) == message)
        return static_cast<FailureCode>(c);
    }
    return FailureCode{};
  }();
  switch (code) {
    case FailureCode::kBadFileNameOrNumber: return message + ": the log path is empty";
    case FailureCode::kBadFileName: {
      const std::string rule = broken_name_rule(path);
      return message + ": " + shown + " breaks the name rules" + (rule.empty() ? "" : ": " + rule);
    }
    case FailureCode::kDeviceUnavailable:
    case FailureCode::kPathNotFound:
      if (check_path(path) != PathVerdict::kOk) {
        return message + ": " + shown + " starts with a drive letter; there are none here";
      }
      return message + ": a directory on the way to " + shown + " does not exist";
    case FailureCode::kFileNotFound: return message + ": there is no file " + shown;
    case FailureCode::kPathFileAccess:
      switch (probe.kind(native_path(path))) {
        case PathKind::kDirectory: return message + ": " + shown + " is a directory";
        case PathKind::kDevice: return message + ": " + shown + " is a device";
        default: return message + ": " + shown + " cannot be read (owner, mode)";
      }
    case FailureCode::kInputPastEnd: return message + ": " + shown + " holds no non-empty line";
    case FailureCode::kOutOfStringSpace:
      return message + ": the first non-empty line of " + shown + " is longer than 32,767 bytes";
    default: return message + ": reading " + shown;
  }
}

std::string bulletin_error_text(const std::string& message, const std::string& path,
                                CheckHost& host, Probe& probe) {
  const std::string shown = visible(path);
  if (message == failure_message(FailureCode::kBadFileNameOrNumber)) {
    return message + ": the path is empty";
  }
  if (message == failure_message(FailureCode::kBadFileName)) {
    const std::string rule = broken_name_rule(path);
    return message + ": " + shown + " breaks the name rules" + (rule.empty() ? "" : ": " + rule);
  }
  const PathVerdict verdict = check_path(path);
  if (verdict == PathVerdict::kNoSuchDrive || verdict == PathVerdict::kDriveRooted) {
    return message + ": " + shown + " starts with a drive letter; there are none here";
  }
  if (message == failure_message(FailureCode::kPathNotFound)) {
    return message + ": the directory of " + shown + " does not exist";
  }
  if (message == failure_message(FailureCode::kPathFileAccess)) {
    const int input = host.input_named_by(path);
    if (input == 0) return message + ": " + shown + " is MIRZEL.CFG; a run never writes over it";
    if (input > 0) {
      return message + ": " + shown + " is the log of line " +
             std::to_string(record_line(kLogLine, input - 1)) +
             "; a run never writes over its inputs";
    }
    if (probe.kind(native_path(path)) == PathKind::kDirectory) {
      return message + ": " + shown + " is a directory";
    }
    return message + ": " + shown + " cannot be created or replaced here (owner, mode)";
  }
  if (message == failure_message(FailureCode::kPermissionDenied)) {
    return message + ": " + shown + " is on a read-only file system, or a running program";
  }
  return message + ": writing " + shown;
}

// The error the run meets, on the line it comes from; the line, or -1.
int add_error(Findings& out, const CheckResult& r, const Trace& t,
              const std::vector<std::string>& lines, CheckHost& host, Probe& probe) {
  const int n = static_cast<int>(lines.size());
  const std::string& m = r.message;
  if (r.end == RunEnd::kInvalidStyle) {
    out.add(6, Severity::kError,
            std::string(kInvalidStyleText) + ": " + visible(lines[5]) + " is not X, I or A alone");
    return 6;
  }
  if (r.end != RunEnd::kFailure) return -1;
  if (!t.loaded) {
    // A directory opens, and fails at its first read.
    if (!t.config_opened || (n == 0 && probe.kind(kConfigName) == PathKind::kDirectory)) {
      std::string why;
      switch (probe.kind(kConfigName)) {
        case PathKind::kNone: why = "there is no file MIRZEL.CFG here (upper case, exactly)"; break;
        case PathKind::kDirectory: why = "MIRZEL.CFG is a directory"; break;
        case PathKind::kDevice: why = "MIRZEL.CFG is a device"; break;
        default: why = "MIRZEL.CFG cannot be read (owner, mode)"; break;
      }
      out.add(0, Severity::kError, m + ": " + why);
      return 0;
    }
    if (m == failure_message(FailureCode::kSubscriptOutOfRange)) {
      const int line = 9 + 5 * kNetSlots + 1;
      out.add(line, Severity::kError, m + ": a twelfth network record begins here; eleven at most");
      return line;
    }
    if (m == failure_message(FailureCode::kInputPastEnd)) {
      if (n < 9) {
        const std::string why =
            n == 0 ? "the file is empty" : "the file ends after line " + std::to_string(n);
        out.add(std::max(n, 1), Severity::kError,
                m + ": " + why + "; nine header lines come first");
        return std::max(n, 1);
      }
      const int record = (n - 9) / 5;
      const int first = record_line(kNameLine, record);
      const int have = n - 9 - 5 * record;
      if (have == 1 && lines[first - 1].empty()) {
        out.add(first, Severity::kError,
                m + ": an empty line after the last record begins a record of its own");
      } else {
        out.add(first, Severity::kError,
                m + ": the file ends inside the record that begins here, after " +
                    std::to_string(have) + " of its five lines");
      }
      return first;
    }
    if (m == failure_message(FailureCode::kOutOfStringSpace)) {
      out.add(n + 1, Severity::kError, m + ": the line is longer than 32,767 bytes");
    } else {
      out.add(n + 1, Severity::kError, m + ": reading MIRZEL.CFG");
    }
    return n + 1;
  }
  if (m == failure_message(FailureCode::kIllegalFunctionCall)) {
    const int line = record_line(kNameLine, t.entry);
    out.add(line, Severity::kError,
            m + ": the name is " + std::to_string(lines[line - 1].size()) + " bytes; at most " +
                std::to_string(kLongestName) + " can be centred");
    return line;
  }
  if (t.created) {
    const int line = record_line(kLogLine, t.entry);
    out.add(line, Severity::kError, log_error_text(m, lines[line - 1], probe));
    return line;
  }
  const int line = t.pass == 2 ? 8 : 7;
  out.add(line, Severity::kError, bulletin_error_text(m, lines[line - 1], host, probe));
  return line;
}

std::string utf8_warning(const std::string& config) {
  return "the text is UTF-8, and callers' code page 437 shows each of its accented letters as "
         "two or more characters; convert the file: iconv -f UTF-8 -t CP437 " +
         config + " >MIRZEL.NEW";
}

void look_at_config(Findings& out, int error_line, const std::vector<std::string>& lines,
                    const std::string& config) {
  const int n = static_cast<int>(lines.size());
  for (int i = 1; i <= n; ++i) {
    const std::size_t lfs = std::count(lines[i - 1].begin(), lines[i - 1].end(), '\n');
    if (lfs == 0) continue;
    out.add(i, Severity::kWarning,
            "the line holds " + std::to_string(lfs) +
                " LF bytes, and a LF alone ends no line here (a Linux editor's line ends); "
                "convert the file: unix2dos " +
                config + ", or: sed -i 's/\\r*$/\\r/' " + config);
  }
  for (int i : {4, 5}) {
    if (i <= n && is_utf8_text(lines[i - 1])) out.add(i, Severity::kWarning, utf8_warning(config));
  }
  if (n >= 6) {
    const std::string blanks = blanks_around(lines[5]);
    if (!blanks.empty()) out.add_blank(6, error_line, "the style letter has " + blanks);
  }
}

void look_at_bulletin(Findings& out, int line, int error_line, const std::string& path,
                      Probe& probe) {
  const std::string blanks = blanks_around(path);
  if (!blanks.empty()) {
    out.add_blank(line, error_line,
                  "the path " + visible(path) + " has " + blanks +
                      ", which a run keeps as part of the file name");
  }
  if (check_path(path) == PathVerdict::kOk && probe.kind(native_path(path)) == PathKind::kFifo) {
    out.add(line, Severity::kWarning,
            visible(path) + " is a FIFO: a run waits there until something reads it");
  }
}

void look_at_record(Findings& out, int record, int error_line,
                    const std::vector<std::string>& lines, const std::string& config, Host& files,
                    Probe& probe) {
  const int name_line = record_line(kNameLine, record);
  const int log_line = record_line(kLogLine, record);
  const int kind_line = record_line(kKindLine, record);
  const std::string& name = lines[name_line - 1];
  const std::string& path = lines[log_line - 1];
  const std::string& kind = lines[kind_line - 1];
  if (is_utf8_text(name)) out.add(name_line, Severity::kWarning, utf8_warning(config));

  const std::string blanks = blanks_around(path);
  if (!blanks.empty()) {
    out.add_blank(log_line, error_line,
                  "the log path " + visible(path) + " has " + blanks +
                      ", which a run keeps as part of the file name");
  }
  const bool known_kind = upper_ascii(kind) == "P" || upper_ascii(kind) == "R";
  if (check_path(path) == PathVerdict::kOk) {
    const LogLook look = look_at_log(files, probe, path);
    if (look.reading.fifo) {
      out.add(log_line, Severity::kWarning,
              visible(path) +
                  " is a FIFO and is not read here: a run waits for its writer and "
                  "cuts the time from what it sends");
    }
    if (look.first) {
      const std::string& first = *look.first;
      if (first.find('\n') != std::string::npos) {
        out.add(log_line, Severity::kWarning,
                visible(path) +
                    " ends its lines with LF alone: a run reads it as one line and "
                    "cuts the time from the end of the whole file");
      }
      const std::string time(cut_time(first, kind));
      if (known_kind && !has_digit(time)) {
        out.add(
            log_line, Severity::kWarning,
            "the time text " + visible(time) + " cut from " + visible(path) + " holds no digit");
      }
      if (look.more) {
        out.add(log_line, Severity::kNote,
                visible(path) +
                    " has more than one non-empty line and a run reads only the first; a "
                    "mailer that appends its newest entry last shows its oldest run here "
                    "(see mirzel-stamp)");
      }
    }
  }
  if (!known_kind) {
    const std::string blanks_of_kind = blanks_around(kind);
    out.add(kind_line, Severity::kWarning,
            "the kind " + visible(kind) +
                (blanks_of_kind.empty() ? std::string() : " has " + blanks_of_kind + ", so it") +
                " is neither P nor R: the time line of this network stays empty");
  }
}

}  // namespace

int CheckResult::status() const {
  for (const Finding& f : findings) {
    if (f.severity != Severity::kNote) return 1;
  }
  return 0;
}

CheckResult check_board(Host& files, Probe& probe, const std::string& config) {
  CheckResult result;
  std::vector<std::string> lines;
  const Reading cfg =
      read_text(files, probe, kConfigName, 1, Sharing::kDefault, [&](std::string line) {
        lines.push_back(std::move(line));
        return lines.size() < kMaxConfigLines;
      });
  const int n = static_cast<int>(lines.size());
  const int records = n < 9 ? 0 : std::min((n - 9) / 5, kNetSlots);
  std::vector<std::string> inputs{kConfigName};
  for (int k = 0; k < records; ++k) inputs.push_back(lines[record_line(kLogLine, k) - 1]);

  CheckHost host(files, probe);
  host.set_inputs(inputs);
  const ExitOutcome outcome = exit_outcome(run_program(host));
  const Trace trace = trace_run(host.events());

  if (cfg.fifo || !host.fifo_input().empty()) {
    result.end = RunEnd::kUnknown;
    result.fifo = cfg.fifo ? std::string(kConfigName) : host.fifo_input();
  } else if (trace.failed) {
    result.end = RunEnd::kFailure;
    result.message = trace.message;
    result.location = trace.location;
    result.end_line = trace.report_line;
  } else if (outcome.status != 0) {
    result.end = RunEnd::kInvalidStyle;
    result.end_line = kInvalidStyleText;
  }

  Findings out;
  if (cfg.fifo) {
    out.add(0, Severity::kWarning,
            "MIRZEL.CFG is a FIFO and is not read here: a run waits for its writer");
    result.findings = out.sorted();
    return result;
  }
  const int error_line = add_error(out, result, trace, lines, host, probe);
  look_at_config(out, error_line, lines, config);

  result.loaded = trace.loaded;
  if (!trace.loaded) {
    result.findings = out.sorted();
    return result;
  }
  result.style_letter = lines[5];
  const std::optional<Style> style = style_of(lines[5]);
  if (style) {
    result.writes.push_back(lines[6]);
    look_at_bulletin(out, 7, error_line, lines[6], probe);
    if (*style == Style::kA) {
      result.writes.push_back(lines[7]);
      look_at_bulletin(out, 8, error_line, lines[7], probe);
      const std::string one = probe.identity(native_path(lines[6]));
      if (check_path(lines[6]) == PathVerdict::kOk && check_path(lines[7]) == PathVerdict::kOk &&
          !one.empty() && one == probe.identity(native_path(lines[7]))) {
        out.add(8, Severity::kWarning,
                "both bulletins of style A go to one file, " + visible(lines[7]) +
                    ": the ANSI one replaces the plain one");
      }
    }
  }
  // The invalid-style line is the run's last console line, not an echo.
  const std::size_t reached = result.end == RunEnd::kInvalidStyle ? 0 : trace.echoes.size();
  for (int k = 0; k < records; ++k) {
    look_at_record(out, k, error_line, lines, config, files, probe);
    NetworkPlan plan;
    plan.name = lines[record_line(kNameLine, k) - 1];
    plan.log_path = lines[record_line(kLogLine, k) - 1];
    plan.log_kind = lines[record_line(kKindLine, k) - 1];
    if (static_cast<std::size_t>(k) < reached) {
      plan.reached = true;
      plan.line = trace.echoes[static_cast<std::size_t>(k)];
      plan.time_text = cut_time(plan.line, plan.log_kind);
    }
    result.networks.push_back(std::move(plan));
  }
  result.findings = out.sorted();
  return result;
}

}  // namespace mirzel
