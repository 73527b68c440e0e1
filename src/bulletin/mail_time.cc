// Reading a network log for its mail-run time.
#include "bulletin/mail_time.h"

#include "bulletin/frames.h"
#include "failure/run_end.h"
#include "host/print_line.h"
#include "input/input_file.h"
#include "run/run_state.h"

namespace mirzel {
namespace {

constexpr int kFile = 2;

std::string_view last_bytes(std::string_view text, std::size_t n) {
  return text.size() <= n ? text : text.substr(text.size() - n);
}

}  // namespace

std::string_view cut_time(std::string_view log_line, std::string_view log_kind) {
  const char kind = log_kind.size() == 1 ? upper_ascii(log_kind.front()) : '\0';
  if (kind == 'P') return last_bytes(log_line, 24);
  if (kind == 'R') return last_bytes(log_line, 17).substr(0, 16);
  // An unknown kind shows no time rather than another network's.
  return {};
}

void get_time(RunState& state) {
  auto at = [](std::uint16_t n) { return Step{routine::kGetTime, n}; };
  check_break(state, at(1));
  const NetEntry& entry = state.net_table.entries[state.net_index];
  check_break(state, at(2));
  // A log looked at by the check of the bulletin's open is not looked at
  // again for its own open.
  const std::size_t id = static_cast<std::size_t>(state.net_index) + 1;
  const FileIdentity* seen = state.input_id_fresh[id] ? &state.input_ids[id] : nullptr;
  state.input_id_fresh[id] = false;
  open_input(state, entry.log_path, kFile, Sharing::kDenyNone, seen);
  std::string_view line;
  do {
    check_break(state, at(3));
    line = read_line(state, kFile);
  } while (line.empty());
  check_break(state, at(4));
  print_line(state.host, line);
  check_break(state, at(5));
  state.time_text.assign(cut_time(line, entry.log_kind));
  check_break(state, at(6));
  close_input(state, kFile);
}

}  // namespace mirzel
