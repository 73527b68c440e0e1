// Failure reports, the interrupt's report and the common end of every run.
#include "failure/run_end.h"

#include <errno.h>

#include <array>

#include "failure/errno_map.h"
#include "failure/report.h"
#include "files/file_table.h"
#include "state/memory_reserve.h"

namespace mirzel {
namespace {

// Leaving the run throws; the reserve makes room for the exception.
[[noreturn]] void stop_run() { release_reserve_and_throw(RunStop{}); }

void report(RunContext& ctx, FailureCode code, const FailureSite& site) noexcept {
  ctx.failed(code, site);
  // A failure ends the run: from its report on, no console write may hold
  // it.
  ctx.host().bound_console();
  ctx.host().write_console(failure_report(code, ctx.step()).view());
}

}  // namespace

void report_failure(RunContext& ctx, FailureCode code) noexcept { report(ctx, code, {}); }

void fatal_stop(RunContext& ctx, FailureCode code, const FailureSite& site) {
  report(ctx, code, site);
  // The report is a step of its own: an interrupt asked for while it was
  // written (a console that does not drain) is acted on before the end.
  ctx.check_break();
  stop_run();
}

void leave_invalid_style(RunContext& ctx, std::string_view letter) {
  ctx.invalid_style(letter);
  stop_run();
}

void report_break(RunContext& ctx, int signal) noexcept {
  Host& host = ctx.host();
  // From here on the run is ending: no console write may hold it.
  host.bound_console();
  host.discard_typeahead();
  host.write_console(kBreakText);
  ctx.interrupted(signal);
}

ExitOutcome end_run(RunContext& ctx) noexcept {
  Host& host = ctx.host();
  FileTable& files = ctx.files();
  // However the run ends, its end's console writes (a report, the prompt)
  // may not hold it on a console that never drains.
  host.bound_console();
  // Files still open are written out and closed; a failure while writing
  // one out is reported like any other and the end goes on.
  // Closing an input writes nothing, so only a bulletin's close can fail.
  // A write-out that a signal cut short is not a failure: once the end has
  // begun, an interrupt no longer changes how the run ends.
  ctx.begin_end_step(1);
  const std::array<SlotClose, kFileNumbers> closed = files.close_all();
  for (int number = 1; number <= kFileNumbers; ++number) {
    const SlotClose& c = closed[static_cast<std::size_t>(number - 1)];
    // Only a bulletin is ever open for writing, always within its pass.
    if (c.was != SlotState::kWriting) continue;
    ctx.bulletin_took(files.taken(number));
    if (c.error != 0 && c.error != EINTR) {
      FailureSite site;
      site.role = FileRole::kBulletin;
      site.op = FileOp::kWrite;
      site.path = files.name(number);
      site.error = files.cut_short(number) ? 0 : c.error;
      report(ctx, failure_for_errno(FileOp::kWrite, c.error), site);
    }
  }
  // Bulletins kept until the end (mirzel --keep-last-good) take their
  // names now, after a normal end only; otherwise each stays as it was.
  if (files.kept() != 0) {
    if (ctx.account().end != EndKind::kNormal) {
      files.drop_kept();
    } else {
      ctx.begin_end_step(3);
      const PlaceResult placed = files.place_kept();
      if (placed.error != 0) {
        FailureSite site;
        site.role = FileRole::kBulletin;
        site.op = placed.flushing ? FileOp::kWrite : FileOp::kCreate;
        site.path = files.kept_name(placed.failed);
        site.error = placed.error;
        report(ctx, failure_for_errno(site.op, placed.error), site);
      }
    }
  }

  const EndKind kind = ctx.account().end;
  ctx.begin_end_step(2);
  if ((kind == EndKind::kFailure || kind == EndKind::kInterrupt) && host.console_interactive()) {
    // A prompt the console could not take in time is a prompt nobody
    // sees: the run does not wait for its answer.
    if (host.write_console("\r\n") == 0 && host.write_console(kPromptText) == 0) {
      host.wait_key();
    }
    host.write_console("\r\n");
  }

  host.restore();
  return exit_outcome(ctx.account());
}

}  // namespace mirzel
