// The order of one run.
#include "run/run.h"

#include <new>
#include <string>

#include "bulletin/passes.h"
#include "failure/errno_map.h"
#include "failure/memory_reserve.h"
#include "failure/report.h"
#include "host/print_line.h"
#include "input/config.h"
#include "run/banner.h"
#include "run/run_state.h"

namespace mirzel {
namespace {

void run_steps(RunState& state) {
  auto at = [](std::uint16_t n) { return Step{routine::kRun, n}; };
  Host& host = state.host;
  check_break(state, at(1));
  demo(state);
  check_break(state, at(2));
  host.clear_screen();
  check_break(state, at(3));
  print_line(host, "");
  check_break(state, at(4));
  print_line(host, "");
  check_break(state, at(5));
  state.row_sep = "\n\r";
  check_break(state, at(6));
  state.version_text = kVersion;
  check_break(state, at(7));
  print_line(host, {state.banner_title, " ", state.banner_label, " ", state.version_text});
  check_break(state, at(8));
  print_line(host, {state.banner_notice, "1992"});
  check_break(state, at(9));
  print_line(host, "");
  check_break(state, at(10));
  load_cfg(state);
  check_break(state, at(11));
  write_bulletins(state);
  check_break(state, at(12));
}

}  // namespace

ExitOutcome run_program(Host& host) {
  // Set-up, before the first step: what fails here is reported in the
  // short form.
  const int setup_error = host.arm();
  if (setup_error != 0 || !hold_memory_reserve()) {
    const FailureCode code = setup_error != 0 ? failure_for_errno(FileOp::kOpenRead, setup_error)
                                              : FailureCode::kOutOfMemory;
    host.write_console(setup_report(code).view());
    host.restore();
    return {1, 0};
  }
  RunState state(host);
  try {
    run_steps(state);
  } catch (const RunStop&) {
    // The end reason is set; the common end follows.
  } catch (const std::bad_alloc&) {
    report_failure(state, FailureCode::kOutOfMemory);
  }
  release_memory_reserve();
  return end_run(state);
}

}  // namespace mirzel
