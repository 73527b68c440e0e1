// The one way out of a run: fatal_stop for failures, check_break before
// every step, end_run for the common end.
#ifndef MIRZEL_FAILURE_RUN_END_H_
#define MIRZEL_FAILURE_RUN_END_H_

#include <string_view>

#include "failure/errno_map.h"
#include "state/failure_code.h"
#include "state/run_account.h"
#include "state/run_context.h"
#include "state/step.h"

namespace mirzel {

// Thrown to leave the run; only the run driver catches it.
struct RunStop {};

// Records `step` as the one under way and ends the run there when an
// interrupt request is pending. Costs a flag test when none is.
void check_break(RunContext& ctx, Step step);

// The same check within the step under way, before each block a file
// operation reads; the step recorded for a failure stays the caller's.
void check_break(RunContext& ctx);

// What a failure of a file operation met, for the account.
struct FileFault {
  FileRole role = FileRole::kNone;
  FileOp op = FileOp::kOpenRead;
  std::string_view path;
  int error = 0;
  PathCheck path_check{};
  int input = -1;  // see FailureAccount::input
};

// Reports `code` at the step under way and leaves the run.
[[noreturn]] void fatal_stop(RunContext& ctx, FailureCode code);
// The same for a failure of a file operation.
[[noreturn]] void fatal_stop(RunContext& ctx, FailureCode code, const FileFault& fault);
// The same for the file open as `number`: its role and name come from the
// file table.
[[noreturn]] void fatal_stop_on_file(RunContext& ctx, FailureCode code, int number, FileOp op,
                                     int error);

// Leaves the run on the invalid style letter `letter`.
[[noreturn]] void leave_invalid_style(RunContext& ctx, std::string_view letter);

// Writes the report of `code` and makes it the end reason; returns.
void report_failure(RunContext& ctx, FailureCode code) noexcept;

// Writes out and closes every open file, asks for a key when due, gives
// back the host's state, and says how the process ends. Allocates nothing
// for the run (only its account may grow) and cannot fail.
ExitOutcome end_run(RunContext& ctx) noexcept;

}  // namespace mirzel

#endif  // MIRZEL_FAILURE_RUN_END_H_
