// Writing the bulletin files.
#include "bulletin/passes.h"

#include "bulletin/bulletin_file.h"
#include "bulletin/frames.h"
#include "bulletin/mail_time.h"
#include "failure/run_end.h"
#include "run/run_state.h"

namespace mirzel {
namespace {

constexpr int kFile = 1;
constexpr std::size_t kCentre = 38;

// The centred line goes straight into the bulletin's buffer.
void write_centred(RunState& state, std::string_view text) {
  const std::size_t half = text.size() / 2;
  if (half > kCentre) fatal_stop(state, FailureCode::kIllegalFunctionCall);
  write_line(state, kFile, text, kCentre - half);
}

}  // namespace

std::optional<std::string> center_line(std::string_view text) {
  const std::size_t half = text.size() / 2;
  if (half > kCentre) return std::nullopt;
  std::string line(kCentre - half, ' ');
  line.append(text);
  return line;
}

void run_pass(RunState& state) {
  auto at = [](std::uint16_t n) { return Step{routine::kRunPass, n}; };
  check_break(state, at(1));
  disp_out(state);
  check_break(state, at(2));
  open_output(state, state.run_config.bulletin_path_1, kFile);
  check_break(state, at(3));
  write_line(state, kFile, state.run_config.top_text);
  check_break(state, at(4));
  write_line(state, kFile, state.header_block);
  check_break(state, at(5));
  write_line(state, kFile, kSubTitle);

  check_break(state, at(6));
  const std::int16_t count = state.net_table.count;
  for (std::int16_t i = 0; i < count; ++i) {
    check_break(state, at(7));
    state.net_index = i;
    check_break(state, at(8));
    write_line(state, kFile, " ");
    check_break(state, at(9));
    write_centred(state, state.net_table.entries[i].net_name);
    check_break(state, at(10));
    get_time(state);
    check_break(state, at(11));
    write_centred(state, state.time_text);
  }

  check_break(state, at(12));
  write_line(state, kFile, state.footer_block);
  check_break(state, at(13));
  write_line(state, kFile, state.run_config.bottom_text);
  check_break(state, at(14));
  close_output(state, kFile);
}

void write_bulletins(RunState& state) {
  auto at = [](std::uint16_t n) { return Step{routine::kWriteBulletins, n}; };
  RunConfig& cfg = state.run_config;
  check_break(state, at(1));
  const bool ansi = style_of(cfg.style_letter) == Style::kA;
  check_break(state, at(2));
  if (ansi) {
    state.second_pass = 1;
    cfg.style_letter.assign(1, 'I');
  } else {
    state.second_pass = 0;
  }
  for (;;) {
    check_break(state, at(3));
    run_pass(state);
    check_break(state, at(4));
    if (state.second_pass != 1) return;
    state.second_pass = 0;
    cfg.bulletin_path_1 = cfg.bulletin_path_2;
    cfg.style_letter.assign(1, 'A');
  }
}

}  // namespace mirzel
