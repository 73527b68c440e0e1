// Failure reports, the interrupt check and the common end of every run.
#include "failure/run_end.h"

#include <errno.h>

#include <array>
#include <new>

#include "failure/report.h"
#include "files/file_table.h"
#include "state/memory_reserve.h"

namespace mirzel {
namespace {

// Leaving the run throws; the reserve makes room for the exception.
[[noreturn]] void stop_run() {
  release_memory_reserve();
  throw RunStop{};
}

[[noreturn]] void stop_for(RunContext& ctx, int signal) {
  // From here on the run is ending: no console write may hold it.
  ctx.host.bound_console();
  ctx.host.discard_typeahead();
  ctx.host.write_console(kBreakText);
  ctx.account.end = EndKind::kInterrupt;
  ctx.account.signal = signal;
  stop_run();
}

// The role of file `number`: file 1 holds MIRZEL.CFG until it is loaded,
// then each bulletin; file 2 holds one log at a time.
FileRole role_of(const RunContext& ctx, int number) {
  if (number == 2) return FileRole::kLog;
  return ctx.account.config_loaded ? FileRole::kBulletin : FileRole::kConfig;
}

// Records a failure in the account. Growing the account may fail for want
// of memory; the run's own course does not depend on it, so the report
// stands either way.
void record(RunContext& ctx, FailureCode code, const FileFault* fault) noexcept {
  RunAccount& a = ctx.account;
  try {
    FailureAccount f;
    f.code = code;
    f.step = ctx.step;
    if (fault == nullptr && !a.config_loaded && ctx.files.name(1) != "") {
      // A bound of the table, not a file operation, but met in MIRZEL.CFG.
      f.role = FileRole::kConfig;
      f.op = FileOp::kRead;
      f.path = ctx.files.name(1);
    }
    if (fault != nullptr) {
      f.role = fault->role;
      f.op = fault->op;
      f.path.assign(fault->path);
      f.error = fault->error;
      f.path_check = fault->path_check;
      f.input = fault->input;
    }
    if (!a.passes.empty() &&
        (f.role == FileRole::kLog || code == FailureCode::kIllegalFunctionCall))
      f.network = a.passes.back().net_index;
    // Reading MIRZEL.CFG: the line a read was at, or the one the table
    // bound refused.
    if (!a.config_loaded && !(fault != nullptr && fault->op == FileOp::kOpenRead))
      f.config_line = a.config_lines_read + 1;
    a.failures.push_back(std::move(f));
  } catch (const std::bad_alloc&) {
  }
}

void report(RunContext& ctx, FailureCode code, const FileFault* fault) noexcept {
  record(ctx, code, fault);
  ctx.account.end = EndKind::kFailure;
  ctx.host.write_console(failure_report(code, ctx.step).view());
}

}  // namespace

// A check runs before every step, so while no signal has come it is kept to
// a plain load of the host's flag, with no call.
void check_break(RunContext& ctx, Step step) {
  ctx.step = step;
  if (!ctx.host.interrupt_requested()) return;
  if (const int signal = ctx.host.take_interrupt(); signal != 0) stop_for(ctx, signal);
}

void check_break(RunContext& ctx) {
  if (!ctx.host.interrupt_requested()) return;
  if (const int signal = ctx.host.take_interrupt(); signal != 0) stop_for(ctx, signal);
}

void report_failure(RunContext& ctx, FailureCode code) noexcept { report(ctx, code, nullptr); }

// The report is a step of its own: an interrupt asked for while it was
// written (a console that does not drain) is acted on before the end.
[[noreturn]] void report_and_stop(RunContext& ctx, FailureCode code, const FileFault* fault) {
  report(ctx, code, fault);
  check_break(ctx);
  stop_run();
}

void fatal_stop(RunContext& ctx, FailureCode code) { report_and_stop(ctx, code, nullptr); }

void fatal_stop(RunContext& ctx, FailureCode code, const FileFault& fault) {
  report_and_stop(ctx, code, &fault);
}

void fatal_stop_on_file(RunContext& ctx, FailureCode code, int number, FileOp op, int error) {
  const FileFault fault{role_of(ctx, number), op, ctx.files.name(number), error};
  report_and_stop(ctx, code, &fault);
}

void leave_invalid_style(RunContext& ctx, std::string_view letter) {
  ctx.account.end = EndKind::kInvalidStyle;
  ctx.account.invalid_style.assign(letter);
  stop_run();
}

ExitOutcome end_run(RunContext& ctx) noexcept {
  // Files still open are written out and closed; a failure while writing
  // one out is reported like any other and the end goes on.
  // Closing an input writes nothing, so only a bulletin's close can fail.
  // A write-out that a signal cut short is not a failure: once the end has
  // begun, an interrupt no longer changes how the run ends.
  ctx.step = {routine::kEndRun, 1};
  const std::array<SlotClose, kFileNumbers> closed = ctx.files.close_all();
  for (int number = 1; number <= kFileNumbers; ++number) {
    const SlotClose& c = closed[static_cast<std::size_t>(number - 1)];
    // Only a bulletin is ever open for writing, always within its pass.
    if (c.was != SlotState::kWriting) continue;
    ctx.account.passes.back().bytes = ctx.files.taken(number);
    if (c.error != 0 && c.error != EINTR) {
      const FileFault fault{role_of(ctx, number), FileOp::kWrite, ctx.files.name(number),
                            ctx.files.cut_short(number) ? 0 : c.error};
      report(ctx, failure_for_errno(FileOp::kWrite, c.error), &fault);
    }
  }
  // Bulletins kept until the end (mirzel --keep-last-good) take their
  // names now, after a normal end only; otherwise each stays as it was.
  if (ctx.files.kept() != 0) {
    if (ctx.account.end != EndKind::kNormal) {
      ctx.files.drop_kept();
    } else {
      ctx.step = {routine::kEndRun, 3};
      const PlaceResult placed = ctx.files.place_kept();
      if (placed.error != 0) {
        const FileOp op = placed.flushing ? FileOp::kWrite : FileOp::kCreate;
        const FileFault fault{FileRole::kBulletin, op, ctx.files.kept_name(placed.failed),
                              placed.error};
        report(ctx, failure_for_errno(op, placed.error), &fault);
      }
    }
  }

  const EndKind kind = ctx.account.end;
  ctx.step = {routine::kEndRun, 2};
  if ((kind == EndKind::kFailure || kind == EndKind::kInterrupt) &&
      ctx.host.console_interactive()) {
    // A prompt the console could not take in time is a prompt nobody
    // sees: the run does not wait for its answer.
    if (ctx.host.write_console("\r\n") == 0 && ctx.host.write_console(kPromptText) == 0) {
      ctx.host.wait_key();
    }
    ctx.host.write_console("\r\n");
  }

  ctx.host.restore();
  return exit_outcome(ctx.account);
}

}  // namespace mirzel
