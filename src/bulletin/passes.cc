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

constexpr int kFile = 1;
constexpr std::size_t kCentre = 38;

void write_centred(RunContext& ctx, std::string_view text) {
  const std::optional<std::size_t> indent = center_line(text);
  if (!indent) fatal_stop(ctx, FailureCode::kIllegalFunctionCall);
  write_line(ctx, kFile, text, *indent);
}

}  // namespace

std::optional<std::size_t> center_line(std::string_view text) {
  const std::size_t half = text.size() / 2;
  if (half > kCentre) return std::nullopt;
  return kCentre - half;
}

void run_pass(RunContext& ctx, const RunConfig& run_config, const NetTable& net_table,
              std::string_view row_sep) {
  auto at = [](std::uint16_t n) { return Step{routine::kRunPass, n}; };
  RunAccount& account = ctx.account;
  account.passes.emplace_back();
  PassAccount& pass = account.passes.back();
  pass.bulletin_path = run_config.bulletin_path_1;
  check_break(ctx, at(1));
  const FrameBlocks blocks = disp_out(ctx, run_config.style_letter, row_sep);
  pass.style = upper_ascii(run_config.style_letter.front());
  check_break(ctx, at(2));
  open_output(ctx, run_config.bulletin_path_1, kFile, net_table);
  check_break(ctx, at(3));
  write_line(ctx, kFile, run_config.top_text);
  check_break(ctx, at(4));
  write_line(ctx, kFile, blocks.header_block);
  check_break(ctx, at(5));
  write_line(ctx, kFile, kSubTitle);

  check_break(ctx, at(6));
  const std::int16_t count = net_table.count;
  for (std::int16_t i = 0; i < count; ++i) {
    check_break(ctx, at(7));
    pass.net_index = i;
    check_break(ctx, at(8));
    write_line(ctx, kFile, " ");
    check_break(ctx, at(9));
    write_centred(ctx, net_table.entries[i].net_name);
    check_break(ctx, at(10));
    const std::string time_text = get_time(ctx, net_table.entries[i]);
    check_break(ctx, at(11));
    write_centred(ctx, time_text);
  }

  check_break(ctx, at(12));
  write_line(ctx, kFile, blocks.footer_block);
  check_break(ctx, at(13));
  write_line(ctx, kFile, run_config.bottom_text);
  check_break(ctx, at(14));
  close_output(ctx, kFile);
}

void write_bulletins(RunContext& ctx, Configuration& cfg, std::string_view row_sep) {
  auto at = [](std::uint16_t n) { return Step{routine::kWriteBulletins, n}; };
  RunConfig& run_config = cfg.run_config;
  std::int16_t second_pass = 0;
  check_break(ctx, at(1));
  const bool ansi = style_of(run_config.style_letter) == Style::kA;
  check_break(ctx, at(2));
  if (ansi) {
    second_pass = 1;
    run_config.style_letter.assign(1, 'I');
  } else {
    second_pass = 0;
  }
  for (;;) {
    check_break(ctx, at(3));
    run_pass(ctx, run_config, cfg.net_table, row_sep);
    check_break(ctx, at(4));
    if (second_pass != 1) return;
    second_pass = 0;
    run_config.bulletin_path_1 = run_config.bulletin_path_2;
    run_config.style_letter.assign(1, 'A');
  }
}

}  // namespace mirzel
