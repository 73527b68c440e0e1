// mirzel-check's output: the findings in the form editors and CI read,
// then what a run would do.
#include "bulletin/frames.h"
#include "check/check.h"
#include "check/texts.h"

namespace mirzel {
namespace {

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

}  // namespace

std::string format_result(const CheckResult& r, const std::string& config) {
  std::string out;
  for (const Finding& f : r.findings) {
    out += config;
    if (f.line > 0) out.append(":").append(std::to_string(f.line));
    out += std::string(": ") + severity_word(f.severity) + ": " + f.text + "\n";
  }
  if (!r.findings.empty()) out += "\n";

  if (r.loaded) {
    const std::optional<Style> style = style_of(r.style_letter);
    if (style) {
      out += "style " + upper_ascii(r.style_letter) + ": " + style_words(*style) + "\n";
      for (const std::string& path : r.writes) out += "  writes " + visible(path) + "\n";
    }
    int number = 0;
    for (const NetworkPlan& net : r.networks) {
      out += "network " + std::to_string(++number) + ": " + visible(net.name) + "\n";
      out += "  log " + visible(net.log_path) + ", kind " + visible(net.log_kind) + "\n";
      if (net.reached) {
        out += "  line " + visible(net.line) + "\n";
        out += "  time " + visible(net.time_text) + "\n";
      } else {
        out += "  not read: the run stops before\n";
      }
    }
    if (style && r.networks.empty()) out += "no network records\n";
  }
  switch (r.end) {
    case RunEnd::kNormal: out += "a run ends normally (status 0)\n"; break;
    case RunEnd::kFailure:
    case RunEnd::kInvalidStyle: out += "a run stops: " + r.end_line + " (status 1)\n"; break;
    case RunEnd::kUnknown:
      out += "what a run does past " + visible(r.fifo) + ", a FIFO, is not known here\n";
      break;
  }
  return out;
}

}  // namespace mirzel
