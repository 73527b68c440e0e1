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
  Host& host = ctx.host;
  // ROW.SEP and VERSION.TEXT, empty until the steps below set them.
  std::string row_sep;
  std::string version_text;
  check_break(ctx, at(1));
  const BannerTexts banner = demo(ctx, version_text);
  check_break(ctx, at(2));
  host.clear_screen();
  check_break(ctx, at(3));
  print_line(host, "");
  check_break(ctx, at(4));
  print_line(host, "");
  check_break(ctx, at(5));
  row_sep = "\n\r";
  check_break(ctx, at(6));
  version_text = kVersion;
  check_break(ctx, at(7));
  print_line(host, {banner.banner_title, " ", banner.banner_label, " ", version_text});
  check_break(ctx, at(8));
  print_line(host, {banner.banner_notice, "1992"});
  check_break(ctx, at(9));
  print_line(host, "");
  check_break(ctx, at(10));
  Configuration cfg = load_cfg(ctx);
  check_break(ctx, at(11));
  write_bulletins(ctx, cfg, row_sep);
  check_break(ctx, at(12));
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
    // Room for the failures the end of a run may add, so that it need
    // not grow the list then.
    ctx.account.failures.reserve(3);
    run_steps(ctx);
  } catch (const RunStop&) {
    // The end reason is set; the common end follows.
  } catch (const std::bad_alloc&) {
    report_failure(ctx, FailureCode::kOutOfMemory);
  }
  release_memory_reserve();
  end_run(ctx);
  return std::move(ctx.account);
}

}  // namespace mirzel
