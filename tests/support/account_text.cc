// Writing out a run's account.
#include "support/account_text.h"

#include <gtest/gtest.h>

#include "failure/failure_message.h"
#include "state/step.h"

namespace mirzel::testing {
namespace {

// Writes a RunAccount out as lines of text: how the run ended, a setup failure if there is one,
// the failures, the totals, then the passes with their networks indented below them. Enums and
// codes without a message go out as plain numbers. Strings pass through gtest's printer, so an
// empty one shows as a pair of quotes and control bytes show as escapes. Fields keep a fixed
// order, so equal accounts give equal text.
std::string quoted(const std::string& text) { return ::testing::PrintToString(text); }

std::string location(Step step) {
  // The text is copied with its size, so nothing here depends on an ending NUL.
  const LocationText text = location_text(step);
  return std::string(text.data(), text.size());
}

}  // namespace

std::string account_text(const RunAccount& a) {
  std::string out = "end " + std::to_string(static_cast<int>(a.end)) + ", signal " +
                    std::to_string(a.signal) + ", invalid style " + quoted(a.invalid_style) + "\n";
  if (a.setup_failure) {
    out += "setup failure " + std::string(failure_message(*a.setup_failure)) + "\n";
  }
  for (const FailureAccount& f : a.failures) {
    out += "failure " + std::string(failure_message(f.code)) + " at " + location(f.step) +
           ", role " + std::to_string(static_cast<int>(f.role)) + ", op " +
           std::to_string(static_cast<int>(f.op)) + ", path " + quoted(f.path) + ", errno " +
           std::to_string(f.error) + ", rule " +
           std::to_string(static_cast<int>(f.path_check.verdict)) + "/" +
           std::to_string(static_cast<int>(f.path_check.rule)) + "@" +
           std::to_string(f.path_check.at) + ", input " + std::to_string(f.input) + ", network " +
           std::to_string(f.network) + ", config line " + std::to_string(f.config_line) + "\n";
  }
  out += "config lines read " + std::to_string(a.config_lines.size()) + ", loaded " +
         std::to_string(a.config_loaded) + ", networks " + std::to_string(a.networks) + "\n";
  for (const PassAccount& p : a.passes) {
    // A style of 0 is written as '-', since a NUL byte would not show in a failed assertion's
    // message.
    out += "pass " + std::string(1, p.style == 0 ? '-' : p.style) + " " + quoted(p.bulletin_path) +
           ", fate " + std::to_string(static_cast<int>(p.fate)) + ", bytes " +
           std::to_string(p.bytes) + ", at network " + std::to_string(p.net_index) + "\n";
    for (const NetworkAccount& n : p.networks) {
      out += "  line " + quoted(n.echoed_line) + ", time " + quoted(n.time_text) + "\n";
    }
  }
  return out;
}

}  // namespace mirzel::testing
