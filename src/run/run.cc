// The order of one run.
#include "run/run.h"

#include <new>
#include <string>
#include <utility>

#include "bulletin/passes.h"
#include "cli/version.h"
#include "failure/errno_map.h"
#include "failure/report.h"
#include "failure/run_end.h"
#include "host/print_line.h"
#include "input/config.h"
#include "run/banner.h"
#include "state/memory_reserve.h"
#include "state/run_context.h"

namespace mirzel {
namespace {

void run_steps(RunContext& ctx) {
  auto at = [](std::uint16_t n) { return Step{routine::kRun, n}; };
  Host& host = ctx.host();
  // ROW.SEP and VERSION.TEXT, empty until the steps below set them.
  std::string row_sep;
  std::string version_text;
  ctx.check_break(at(1));
  const BannerTexts banner = demo(ctx, version_text);
  ctx.check_break(at(2));
  host.clear_screen();
  ctx.check_break(at(3));
  print_line(host, "");
  ctx.check_break(at(4));
  print_line(host, "");
  ctx.check_break(at(5));
  row_sep = "\n\r";
  ctx.check_break(at(6));
  version_text = kVersion;
  ctx.check_break(at(7));
  print_line(host, {banner.banner_title, " ", banner.banner_label, " ", version_text});
  ctx.check_break(at(8));
  print_line(host, {banner.banner_notice, "1992"});
  ctx.check_break(at(9));
  print_line(host, "");
  ctx.check_break(at(10));
  const Configuration cfg = load_cfg(ctx);
  ctx.check_break(at(11));
  write_bulletins(ctx, cfg, row_sep);
  ctx.check_break(at(12));
}

}  // namespace

RunAccount run_program(Host& host, BulletinMode mode) {
  // Set-up, before the first step: what fails here is reported in the
  // short form.
  const int setup_error = host.arm();
  if (setup_error != 0 || !hold_memory_reserve()) {
    const FailureCode code = setup_error != 0 ? failure_for_errno(FileOp::kOpenRead, setup_error)
                                              : FailureCode::kOutOfMemory;
    host.write_console(setup_report(code).view());
    host.restore();
    // Told without a byte of memory: there may be none.
    RunAccount account;
    account.end = EndKind::kFailure;
    account.setup_failure = code;
    return account;
  }
  RunContext ctx(host, mode);
  try {
    ctx.reserve_failures(3);
    run_steps(ctx);
  } catch (const Interrupt& interrupt) {
    report_break(ctx, interrupt.signal);
  } catch (const RunStop&) {
    // The end reason is set; the common end follows.
  } catch (const std::bad_alloc&) {
    report_failure(ctx, FailureCode::kOutOfMemory);
  }
  release_memory_reserve();
  end_run(ctx);
  return ctx.take_account();
}

}  // namespace mirzel
