// mirzel-check's output: the findings in the form editors and CI read,
// then what a run would do and leave.
#include "bulletin/frames.h"
#include "check/check.h"
#include "check/texts.h"
#include "failure/report.h"

namespace mirzel {
namespace {

// Builds the whole output of a check as one string from a finished CheckResult, without looking at
// the board itself. Findings come first, one after another, then the style, the bulletins and the
// networks if the configuration was loaded, and last how the run ends. The helpers for bulletins,
// reads and the end return complete lines with their line feed, so format_result only joins them
// in order.
const char* severity_word(Severity s) {
  switch (s) {
    case Severity::kError: return "error";
    case Severity::kWarning: return "warning";
    case Severity::kNote: break;
  }
  return "note";
}

std::string style_words(Style style) {
  switch (style) {
    case Style::kX: return "one bulletin with \"@X\" colour codes";
    case Style::kI: return "one plain bulletin";
    case Style::kA: break;
  }
  return "a plain bulletin, then an ANSI one; every log is read once for each";
}

std::string bulletin_words(const BulletinPlan& b) {
  const std::string shown = visible(b.path);
  // The order of these tests matters: a bulletin that stays is told first, whatever its other
  // fields say, and the size and fate further down count only for one whose open was reached.
  if (b.stays) {
    return "  " + shown +
           (b.stays_missing ? ": stays missing"
                            : ": stays as it is, " + grouped(b.stays_bytes) + " bytes") +
           " (--keep-last-good: the run does not end normally)\n";
  }
  if (!b.begun) return "  " + shown + ": not written: the run stops before\n";
  // Begun but untouched means that the open itself is where the run waited or failed.
  if (b.fate == BulletinFate::kUntouched) {
    if (b.waits) return "  " + shown + ": not written: the run waits at its open\n";
    return "  " + shown +
           ": not written: the run stops at its open, and the file is left as it was\n";
  }
  const std::string made =
      b.fate == BulletinFate::kCreated ? "a new file" : "replaces the file there";
  const std::string bytes = grouped(b.bytes) + " bytes";
  if (b.complete) {
    return "  writes " + shown + ": " + made +
           (b.fate == BulletinFate::kCreated ? " of " : " with ") + bytes + "\n";
  }
  if (b.waits) {
    return "  writes " + shown + ": " + made + "; the run waits while writing it (" + bytes +
           " in it, should the run be stopped there)\n";
  }
  return "  writes " + shown + ": " + made + ", cut short at " + bytes + " where the run stops\n";
}

std::string read_words(NetworkRead read, const std::string& line, const std::string& time_text,
                       const std::string& pass) {
  switch (read) {
    case NetworkRead::kRead:
      return "  " + pass + "line " + visible(line) + "\n  " + pass + "time " + visible(time_text) +
             "\n";
    case NetworkRead::kStops: return "  " + pass + "the run stops here\n";
    case NetworkRead::kWaits: return "  " + pass + "the run waits here\n";
    case NetworkRead::kNotReached: break;
  }
  return "  " + pass + "not read: the run stops before\n";
}

std::string end_words(const CheckResult& r) {
  const RunAccount& a = r.account;
  switch (r.end) {
    case RunEnd::kNormal: return "a run ends normally (status 0)\n";
    case RunEnd::kInvalidStyle:
      return std::string("a run stops: ") + kInvalidStyleText + " (status 1)\n";
    case RunEnd::kWaits: {
      const char* what = r.wait.kind == WaitKind::kWriter   ? ", a FIFO, for a writer"
                         : r.wait.kind == WaitKind::kReader ? ", a FIFO, for a reader"
                                                            : ", whose read gives nothing";
      std::string out = "a run waits at " + visible(r.wait.path) + what +
                        "; what it does after that depends on what comes, and is not known here\n";
      // Stopped there, it writes out what it holds; that may fail too.
      for (const FailureAccount& f : a.failures) {
        // report is a view into text, so text has to stay in a variable of its own for as long as
        // the view is used.
        const FixedText text = failure_report(f.code, f.step);
        const std::string_view report = text.view();
        // Drops two bytes at each end: a report of 30 bytes gives 26, from index 2 on. The report
        // must hold at least four, since size() - 4 is unsigned and would wrap.
        out += "stopped there, it fails as it closes its files: " +
               std::string(report.substr(2, report.size() - 4)) + "\n";
      }
      return out;
    }
    case RunEnd::kFailure: break;
  }
  // A setup failure comes before the first step, so there is no step to report and the bare
  // message is used.
  if (a.setup_failure) {
    return "a run stops before its first step: " + std::string(failure_message(*a.setup_failure)) +
           " (status 1)\n";
  }
  std::string out;
  for (std::size_t i = 0; i < a.failures.size(); ++i) {
    const FixedText text = failure_report(a.failures[i].code, a.failures[i].step);
    const std::string_view report = text.view();
    // The first failure is the one that stops the run and later ones are told as met while closing
    // files, so the order of the list matters. The status stands on the last line alone: of two
    // failures, only the second line ends with it.
    out += (i == 0 ? "a run stops: " : "then, as it closes its files: ") +
           std::string(report.substr(2, report.size() - 4));
    out += i + 1 == a.failures.size() ? " (status 1)\n" : "\n";
  }
  return out;
}

}  // namespace

std::string format_result(const CheckResult& r, const CheckOptions& options) {
  std::string out;
  for (const Finding& f : r.findings) {
    out += f.file.empty() ? options.config : f.file;
    if (f.line > 0) out.append(":").append(std::to_string(f.line));
    out += std::string(": ") + severity_word(f.severity) + ": " + f.text + "\n";
  }
  if (!r.findings.empty()) out += "\n";

  if (r.loaded) {
    // A letter that is no style gets no bulletin lines, but the networks are still listed below.
    const std::optional<Style> style = style_of(r.style_letter);
    if (style) {
      out += "style " + upper_ascii(r.style_letter) + ": " + style_words(*style) + "\n";
      for (const BulletinPlan& b : r.bulletins) out += bulletin_words(b);
    } else {
      out += "style " + visible(r.style_letter) + ": no style a run knows; it writes no bulletin\n";
    }
    int number = 0;
    for (const NetworkPlan& net : r.networks) {
      out += "network " + std::to_string(++number) + ": " + visible(net.name) + "\n";
      out += "  log " + visible(net.log_path) + ", kind " + visible(net.log_kind) + "\n";
      out += read_words(net.read, net.line, net.time_text, "");
      if (net.second_differs) {
        out += read_words(net.second_read, net.second_line, net.second_time_text, "second pass: ");
      }
    }
    if (r.networks.empty()) out += "no network records\n";
  }
  // The end is told even when no configuration was loaded; it is then all that follows the
  // findings.
  return out + end_words(r);
}

}  // namespace mirzel
