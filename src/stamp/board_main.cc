// mirzel-stamp --board. MIRZEL.CFG is read as mirzel-check reads it: by
// the run's own reader, with no FIFO opened and no read that waits.
#include "stamp/board_main.h"

#include <errno.h>

#include <cstdio>

#include "check/board_reading.h"
#include "check/posix_board.h"
#include "input/config.h"
#include "stamp/board.h"
#include "stamp/posix_stamp.h"
#include "stamp/stamps_conf.h"
#include "stamp/steering_file.h"

namespace mirzel {
namespace {

// Lines 11 and 12 of each record: the log path and the kind.
std::vector<ConfigNetwork> config_networks(const std::vector<std::string>& lines) {
  std::vector<ConfigNetwork> out;
  for (std::size_t first = 9; first + 3 <= lines.size(); first += 5) {
    out.push_back({lines[first + 1], lines[first + 2]});
  }
  return out;
}

}  // namespace

int board_main(const cli::Program& program, const std::string& dir) {
  const std::string shown = dir + (dir.empty() || dir.back() == '/' ? "" : "/");
  if (const int error = change_directory(dir); error != 0) {
    cli::print_error(program, dir + ": " + cli::error_words(error));
    return cli::kUsageStatus;
  }
  const SteeringFile file = read_steering_file(kStampsConfName, kLongestStampsConf);
  const std::string conf_shown = shown + kStampsConfName;
  if (file.error == ENOENT) {
    cli::print_error(program, conf_shown +
                                  " does not exist: it names each network's log and its "
                                  "node's addresses (see mirzel-stamp(1))");
    return cli::kUsageStatus;
  }
  if (file.error != 0) {
    cli::print_error(program, conf_shown + ": " + cli::error_words(file.error));
    return cli::kUsageStatus;
  }
  if (file.foreign) {
    cli::print_error(program, conf_shown + " may be changed by " + file.owner +
                                  ", who could name any file in it for root to replace; run "
                                  "--board as that user (sudo -u " +
                                  file.owner + " mirzel-stamp --board " + dir +
                                  "), as mirzel-stamp@.service does");
    return cli::kUsageStatus;
  }
  const StampsConf conf = parse_stamps_conf(file.bytes);

  PosixBoard board;
  const ReadLook look = board.look_read(kConfigName);
  if (look.error != 0 || look.kind != FileKind::kRegular) {
    cli::print_error(program, shown + kConfigName + ": " +
                                  (look.error != 0 ? cli::error_words(look.error)
                                                   : std::string("not a regular file")) +
                                  "; the kind of each network is read from it");
    return cli::kUsageStatus;
  }
  std::vector<std::string> lines;
  constexpr std::size_t kLines = 9 + 5 * kNetSlots;
  read_lines(board, kConfigName, [&lines](std::string_view line) {
    lines.emplace_back(line);
    return lines.size() < kLines;
  });

  int status = 0;
  for (const BoardReport& report :
       stamp_board(conf, conf_shown, config_networks(lines), local_clock())) {
    if (report.ok) {
      std::fwrite(report.text.data(), 1, report.text.size(), stdout);
      std::fputc('\n', stdout);
      std::fflush(stdout);
    } else {
      cli::print_error(program, report.text);
      status = 1;
    }
  }
  if (conf.networks.empty() && conf.problems.empty()) {
    cli::print_error(program, conf_shown + " names no network's log");
    status = 1;
  }
  return status;
}

}  // namespace mirzel
