// The texts a run ends with: the failure report, "*Break*", the key prompt.
#ifndef MIRZEL_FAILURE_REPORT_H_
#define MIRZEL_FAILURE_REPORT_H_

#include <string>
#include <string_view>

#include "failure/failure_code.h"
#include "failure/step.h"

namespace mirzel {

inline constexpr std::string_view kBreakText = "*Break*";
inline constexpr std::string_view kPromptText = "Hit any key to return to system";

// CR LF, the message, the fixed 63 bytes that name the module and the
// location, CR LF.
std::string failure_report(FailureCode code, Step step);

// The short form for a failure before the first step: CR LF, message, CR LF.
std::string setup_report(FailureCode code);

}  // namespace mirzel

#endif  // MIRZEL_FAILURE_REPORT_H_
