// Failure reports, the interrupt check and the common end of every run.
#include "failure/run_end.h"

#include <errno.h>

#include "failure/errno_map.h"
#include "failure/memory_reserve.h"
#include "failure/report.h"
#include "files/file_table.h"
#include "run/run_state.h"

namespace mirzel {
namespace {

// Leaving the run throws; the reserve makes room for the exception.
[[noreturn]] void stop_run() {
  release_memory_reserve();
  throw RunStop{};
}

[[noreturn]] void stop_for(RunState& state, int signal) {
  state.host.discard_typeahead();
  state.host.write_console(kBreakText);
  leave_run(state, {EndKind::kInterrupt, {}, signal});
}

}  // namespace

// Both forms test the flag themselves: a check runs before every step, so
// it is kept to that test and one call.
void check_break(RunState& state, Step step) {
  state.step = step;
#if MIRZEL_NO_STEP_CHECKS
  return;
#endif
  if (const int signal = state.host.take_interrupt(); signal != 0) stop_for(state, signal);
}

void check_break(RunState& state) {
#if MIRZEL_NO_STEP_CHECKS
  return;
#endif
  if (const int signal = state.host.take_interrupt(); signal != 0) stop_for(state, signal);
}

void report_failure(RunState& state, FailureCode code) noexcept {
  state.end = {EndKind::kFailure, code, 0};
  state.host.write_console(failure_report(code, state.step).view());
}

void fatal_stop(RunState& state, FailureCode code) {
  report_failure(state, code);
  stop_run();
}

void leave_run(RunState& state, EndReason reason) {
  state.end = reason;
  stop_run();
}

ExitOutcome end_run(RunState& state) noexcept {
  // Files still open are written out and closed; a failure while writing
  // one out is reported like any other and the end goes on.
  // Closing an input writes nothing, so only a bulletin's close can fail.
  // A write-out that a signal cut short is not a failure: once the end has
  // begun, an interrupt no longer changes how the run ends.
  state.step = {routine::kEndRun, 1};
  for (const SlotClose& closed : state.files.close_all()) {
    if (closed.was == SlotState::kWriting && closed.error != 0 && closed.error != EINTR) {
      report_failure(state, failure_for_errno(FileOp::kWrite, closed.error));
    }
  }

  const EndKind kind = state.end.kind;
  state.step = {routine::kEndRun, 2};
  if ((kind == EndKind::kFailure || kind == EndKind::kInterrupt) &&
      state.host.console_interactive()) {
    state.host.write_console("\r\n");
    state.host.write_console(kPromptText);
    state.host.wait_key();
    state.host.write_console("\r\n");
  }

  state.host.restore();
  switch (kind) {
    case EndKind::kNormal: return {0, 0};
    case EndKind::kInterrupt: return {0, state.end.signal};
    case EndKind::kFailure:
    case EndKind::kInvalidStyle: break;
  }
  return {1, 0};
}

}  // namespace mirzel
