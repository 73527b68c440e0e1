// The warnings and notes of a check: texts of MIRZEL.CFG that a run takes
// as written though they were probably not meant so, and what the logs a
// run reads hold. Logs a run never reads get no word.
#ifndef MIRZEL_CHECK_FINDINGS_H_
#define MIRZEL_CHECK_FINDINGS_H_

#include <set>
#include <vector>

#include "check/board_files.h"
#include "check/check.h"

namespace mirzel {

// Adds them to `out`; `error_lines` are the lines an error stands on (a
// blank there is a note to it, not a warning of its own). `result` holds
// the account, the configuration lines and the plan.
void add_text_findings(std::vector<Finding>& out, const CheckResult& result, BoardFiles& files,
                       const CheckOptions& options, const std::set<int>& error_lines);

}  // namespace mirzel

#endif  // MIRZEL_CHECK_FINDINGS_H_
