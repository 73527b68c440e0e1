// Building the failure report.
#include "failure/report.h"

#include <algorithm>

namespace mirzel {

// Builds the closing reports of a run by appending pieces in order to a FixedText, which drops
// whatever exceeds its room instead of growing or throwing. failure_report adds the step's
// location, made by location_text, while setup_report has only the message.
void FixedText::append(std::string_view text) noexcept {
  const std::size_t n = std::min(text.size(), bytes_.size() - size_);
  std::copy_n(text.data(), n, bytes_.data() + size_);
  size_ += n;
}

FixedText failure_report(FailureCode code, Step step) noexcept {
  FixedText out;
  out.append("\r\n");
  out.append(failure_message(code));
  out.append(" in ");
  // No line numbers are kept: the fixed words stand where one would be.
  out.append("line ");
  out.append("No line number in ");
  out.append("module ");
  out.append("MIRZEL  ");
  out.append(" at address ");
  const LocationText location = location_text(step);
  out.append({location.data(), location.size()});
  out.append("\r\n");
  return out;
}

FixedText setup_report(FailureCode code) noexcept {
  FixedText out;
  out.append("\r\n");
  out.append(failure_message(code));
  out.append("\r\n");
  return out;
}

}  // namespace mirzel
