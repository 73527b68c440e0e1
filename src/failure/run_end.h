// The one way out of a run: fatal_stop for failures, check_break before
// every step, end_run for the common end.
#ifndef MIRZEL_FAILURE_RUN_END_H_
#define MIRZEL_FAILURE_RUN_END_H_

#include "failure/failure_code.h"
#include "failure/step.h"

namespace mirzel {

struct RunState;

enum class EndKind { kNormal, kFailure, kInvalidStyle, kInterrupt };

struct EndReason {
  EndKind kind = EndKind::kNormal;
  FailureCode code{};  // with kFailure
  int signal = 0;      // with kInterrupt: the signal that asked for it
};

// Thrown to leave the run; only the run driver catches it.
struct RunStop {};

// How the process ends: with `status`, or by `signal` when it is not 0.
struct ExitOutcome {
  int status = 0;
  int signal = 0;
};

// Records `step` as the one under way and ends the run there when an
// interrupt request is pending. Costs a flag test when none is.
void check_break(RunState& state, Step step);

// The same check within the step under way, before each block a file
// operation reads; the step recorded for a failure stays the caller's.
void check_break(RunState& state);

// Reports `code` at the step under way and leaves the run.
[[noreturn]] void fatal_stop(RunState& state, FailureCode code);

// Leaves the run with `reason` (the invalid style letter).
[[noreturn]] void leave_run(RunState& state, EndReason reason);

// Writes the report of `code` and makes it the end reason; returns.
void report_failure(RunState& state, FailureCode code) noexcept;

// Writes out and closes every open file, asks for a key when due, gives
// back the host's state, and says how the process ends. Allocates nothing
// and cannot fail.
ExitOutcome end_run(RunState& state) noexcept;

}  // namespace mirzel

#endif  // MIRZEL_FAILURE_RUN_END_H_
