// Reading a network log for its mail-run time.
#include "bulletin/mail_time.h"

#include "bulletin/frames.h"
#include "input/config.h"
#include "input/input_file.h"
#include "state/run_context.h"

namespace mirzel {
namespace {

constexpr int kFile = 2;

std::string_view last_bytes(std::string_view text, std::size_t n) {
  return text.size() <= n ? text : text.substr(text.size() - n);
}

}  // namespace

char log_kind_of(std::string_view log_kind) {
  const char kind = log_kind.size() == 1 ? upper_ascii(log_kind.front()) : '\0';
  return kind == 'P' || kind == 'R' ? kind : '\0';
}

std::string_view cut_time(std::string_view log_line, std::string_view log_kind) {
  const char kind = log_kind_of(log_kind);
  if (kind == 'P') return last_bytes(log_line, 24);
  if (kind == 'R') return last_bytes(log_line, 17).substr(0, 16);
  // An unknown kind shows no time rather than another network's.
  return {};
}

std::string get_time(RunContext& ctx, const NetEntry& entry, std::int16_t net_index) {
  auto at = [](std::uint16_t n) { return Step{routine::kGetTime, n}; };
  ctx.check_break(at(1));
  const std::string& log_path = entry.log_path;
  ctx.check_break(at(2));
  InputFile log = open_input(ctx, log_path, kFile, Sharing::kDenyNone, FileRole::kLog, net_index);
  std::string_view line;
  do {
    ctx.check_break(at(3));
    line = read_line(ctx, log);
  } while (line.empty());
  ctx.check_break(at(4));
  // Log bytes come from remote systems: on a terminal, the host spells out
  // the control bytes among them.
  ctx.host().write_console_echo(line);
  ctx.check_break(at(5));
  std::string time_text(cut_time(line, entry.log_kind));
  // What the run read, for its account; the line buffer goes with the close.
  ctx.network_read(line, time_text);
  ctx.check_break(at(6));
  close_input(ctx, log);
  return time_text;
}

}  // namespace mirzel
