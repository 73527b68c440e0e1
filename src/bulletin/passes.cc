// Writing the bulletin files.
#include "bulletin/passes.h"

#include <cstdint>
#include <string>

#include "bulletin/bulletin_file.h"
#include "bulletin/frames.h"
#include "bulletin/mail_time.h"
#include "failure/run_end.h"
#include "input/config.h"
#include "state/run_context.h"

namespace mirzel {
namespace {

// Each bulletin is one run_pass, and write_bulletins decides how many passes there are and in
// which style. A pass builds its frames, opens the bulletin, writes the top, one group of lines
// per network and the bottom, then closes it. The bulletin stays open as file 1 while get_time
// opens and closes each log under its own number, so the two numbers must differ. Passes run one
// after another, which lets them share file 1.
constexpr int kFile = 1;
constexpr std::size_t kCentre = 38;

// A text of the network at `net_index`, centred.
void write_centred(RunContext& ctx, std::string_view text, std::int16_t net_index) {
  const std::optional<std::size_t> indent = center_line(text);
  // A text too long to centre stops the run before any byte of its line is written, with the
  // network named in the failure.
  if (!indent) {
    FailureSite site;
    site.network = net_index;
    fatal_stop(ctx, FailureCode::kIllegalFunctionCall, site);
  }
  write_line(ctx, kFile, text, *indent);
}

}  // namespace

std::optional<std::size_t> center_line(std::string_view text) {
  const std::size_t half = text.size() / 2;
  // Tested before the subtraction, which is unsigned and would wrap. 77 bytes give half 38 and
  // indent 0; 78 give 39 and no indent; 24 give indent 26.
  if (half > kCentre) return std::nullopt;
  return kCentre - half;
}

void run_pass(RunContext& ctx, const PassPlan& plan, const RunConfig& run_config,
              const NetTable& net_table, std::string_view row_sep) {
  auto at = [](std::uint16_t n) { return Step{routine::kRunPass, n}; };
  ctx.pass_begins(plan.bulletin_path);
  ctx.check_break(at(1));
  // Runs before open_output, so an invalid style letter ends the run with the old bulletin
  // untouched.
  const FrameBlocks blocks = disp_out(ctx, plan.style_letter, row_sep);
  // front() needs a non-empty letter; disp_out has just ended the run for anything but a single
  // valid one.
  ctx.pass_style(upper_ascii(plan.style_letter.front()));
  ctx.check_break(at(2));
  open_output(ctx, plan.bulletin_path, kFile, net_table);
  ctx.check_break(at(3));
  write_line(ctx, kFile, run_config.top_text);
  ctx.check_break(at(4));
  write_line(ctx, kFile, blocks.header_block);
  ctx.check_break(at(5));
  write_line(ctx, kFile, kSubTitle);

  ctx.check_break(at(6));
  const std::int16_t count = net_table.count;
  for (std::int16_t i = 0; i < count; ++i) {
    ctx.check_break(at(7));
    ctx.network_reached(i);
    ctx.check_break(at(8));
    write_line(ctx, kFile, " ");
    ctx.check_break(at(9));
    write_centred(ctx, net_table.entries[i].net_name, i);
    ctx.check_break(at(10));
    const std::string time_text = get_time(ctx, net_table.entries[i], i);
    ctx.check_break(at(11));
    // An unknown log kind gives an empty time, written as a line of 38 spaces.
    write_centred(ctx, time_text, i);
  }

  ctx.check_break(at(12));
  // The block already ends with row_sep, and write_line adds CR LF after that.
  write_line(ctx, kFile, blocks.footer_block);
  ctx.check_break(at(13));
  write_line(ctx, kFile, run_config.bottom_text);
  ctx.check_break(at(14));
  close_output(ctx, kFile);
}

void write_bulletins(RunContext& ctx, const Configuration& cfg, std::string_view row_sep) {
  auto at = [](std::uint16_t n) { return Step{routine::kWriteBulletins, n}; };
  const RunConfig& run_config = cfg.run_config;
  ctx.check_break(at(1));
  const bool ansi = style_of(run_config.style_letter) == Style::kA;
  ctx.check_break(at(2));
  // Both passes are planned here; the configuration stays as loaded.
  const PassPlan plans[] = {
      {ansi ? std::string_view("I") : std::string_view(run_config.style_letter),
       run_config.bulletin_path_1},
      {"A", run_config.bulletin_path_2},
  };
  // The second plan is used for style A only. An invalid letter also counts one pass, and disp_out
  // ends the run in it.
  const std::size_t count = ansi ? 2 : 1;
  for (std::size_t i = 0; i < count; ++i) {
    ctx.check_break(at(3));
    run_pass(ctx, plans[i], run_config, cfg.net_table, row_sep);
    ctx.check_break(at(4));
  }
}

}  // namespace mirzel
