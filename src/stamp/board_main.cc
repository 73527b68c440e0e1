// mirzel-stamp --board.
#include "stamp/board_main.h"

#include <errno.h>

#include <cstdio>

#include "host/console_text.h"
#include "input/config.h"
#include "stamp/board.h"
#include "stamp/board_config.h"
#include "stamp/posix_stamp.h"
#include "stamp/stamps_conf.h"
#include "stamp/steering_file.h"

namespace mirzel {

// Runs a whole --board stamping: enters the directory, reads stamps.conf and MIRZEL.CFG, then has
// stamp_board do the work and prints its reports. Entering comes first because both files are then
// opened by their bare names. Trouble with the directory or either file returns kUsageStatus
// before any network is stamped. After that, a failed report only sets the status to 1 and the
// rest are still printed.
int board_main(const cli::Program& program, const std::string& dir) {
  // Used in messages only: "/bbs" becomes "/bbs/", while "/bbs/" and an empty name stay as they
  // are.
  const std::string shown = dir + (dir.empty() || dir.back() == '/' ? "" : "/");
  if (const int error = enter_board(dir); error != 0) {
    cli::print_error(program, dir + ": " + cli::error_words(error));
    return cli::kUsageStatus;
  }
  const SteeringFile file = read_steering_file(kStampsConfName, kLongestStampsConf);
  const std::string conf_shown = shown + kStampsConfName;
  // Tested before the general error, so that a board not yet set up is told what the file is for.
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
  // This stands before the parse, so no path that another user could have written is acted on with
  // root's rights.
  if (file.foreign) {
    cli::print_error(program, conf_shown + " may be changed by " + file.owner +
                                  ", who could name any file in it for root to replace; run "
                                  "--board as that user (sudo -u " +
                                  file.owner + " mirzel-stamp --board " + dir +
                                  "), as mirzel-stamp@.service does");
    return cli::kUsageStatus;
  }
  const StampsConf conf = parse_stamps_conf(file.bytes);

  const BoardConfig config = read_board_config(kConfigName);
  // Checked before `networks` is used, since a read that fails midway can leave some records
  // there.
  if (config.error != 0) {
    cli::print_error(program, shown + kConfigName + ": " + cli::error_words(config.error) +
                                  "; the kind of each network is read from it");
    return cli::kUsageStatus;
  }

  int status = 0;
  for (const BoardReport& report : stamp_board(conf, conf_shown, config.networks, local_clock())) {
    // The reports quote the board's files (a kind of MIRZEL.CFG, the words
    // and paths of stamps.conf), which its user may write: a terminal
    // shows each of their bytes, and obeys none (print_error spells them
    // as this does).
    if (report.ok) {
      const std::string text = spelled_utf8(report.text);
      std::fwrite(text.data(), 1, text.size(), stdout);
      std::fputc('\n', stdout);
      // Flushed line by line, so that these lines keep their order among those on standard error
      // when both go to the same place.
      std::fflush(stdout);
    } else {
      cli::print_error(program, report.text);
      status = 1;
    }
  }
  // With neither networks nor problems the loop above printed nothing, and the run would otherwise
  // end silently with status 0.
  if (conf.networks.empty() && conf.problems.empty()) {
    cli::print_error(program, conf_shown + " names no network's log");
    status = 1;
  }
  return status;
}

}  // namespace mirzel
