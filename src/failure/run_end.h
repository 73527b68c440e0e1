// The one way out of a run: fatal_stop for failures, report_break for an
// interrupt the check before a step took, end_run for the common end.
#ifndef MIRZEL_FAILURE_RUN_END_H_
#define MIRZEL_FAILURE_RUN_END_H_

#include <string_view>

#include "state/failure_code.h"
#include "state/run_account.h"
#include "state/run_context.h"

namespace mirzel {

// Reports a failure and leaves the run: the report of `code` names the
// step under way, `site` tells the account where it was met (throws
// RunStop).
[[noreturn]] void fatal_stop(RunContext& ctx, FailureCode code, const FailureSite& site = {});

// Leaves the run on the invalid style letter `letter`.
[[noreturn]] void leave_invalid_style(RunContext& ctx, std::string_view letter);

// Writes the report of `code`, met where no file or place tells more, and
// makes it the end reason; returns.
void report_failure(RunContext& ctx, FailureCode code) noexcept;

// Tells the interrupt that a check took for `signal`: keys typed ahead are
// dropped, "*Break*" is written, and the interrupt is the end reason.
void report_break(RunContext& ctx, int signal) noexcept;

// Ends every run: writes out and closes every open file, asks for a key
// when due, gives back the host's state, and says how the process ends.
// Allocates nothing for the run (only its account may grow) and cannot
// fail.
ExitOutcome end_run(RunContext& ctx) noexcept;

}  // namespace mirzel

#endif  // MIRZEL_FAILURE_RUN_END_H_
