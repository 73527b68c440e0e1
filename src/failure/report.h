// The texts a run ends with: the failure report, "*Break*", the key prompt.
// Reports are built in a fixed buffer: the end of a run allocates nothing,
// so it cannot fail for want of memory.
#ifndef MIRZEL_FAILURE_REPORT_H_
#define MIRZEL_FAILURE_REPORT_H_

#include <array>
#include <cstddef>
#include <string_view>

#include "failure/failure_message.h"
#include "state/step.h"

namespace mirzel {

inline constexpr std::string_view kBreakText = "*Break*";
inline constexpr std::string_view kPromptText = "Hit any key to return to system";

// A short text held in place, long enough for any report.
class FixedText final {
 public:
  // Appends what fits; a report never comes near the capacity.
  void append(std::string_view text) noexcept;
  std::string_view view() const noexcept { return {bytes_.data(), size_}; }

 private:
  std::array<char, 128> bytes_{};
  std::size_t size_ = 0;
};

// CR LF, the message, the fixed 63 bytes that name the module and the
// location, CR LF.
FixedText failure_report(FailureCode code, Step step) noexcept;

// The short form for a failure before the first step: CR LF, message, CR LF.
FixedText setup_report(FailureCode code) noexcept;

}  // namespace mirzel

#endif  // MIRZEL_FAILURE_REPORT_H_
