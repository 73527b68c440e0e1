// The networks of a board's MIRZEL.CFG as mirzel-stamp --board needs them:
// each record's log path and kind, read by the run's own line rules from a
// regular file (open_regular: a FIFO or a device is refused unopened).
#ifndef MIRZEL_STAMP_BOARD_CONFIG_H_
#define MIRZEL_STAMP_BOARD_CONFIG_H_

#include <string>
#include <vector>

#include "stamp/board.h"

namespace mirzel {

struct BoardConfig {
  // The errno of the open or of a read; EISDIR or EINVAL for a directory or
  // any other file that is not a regular one (a FIFO is never waited at).
  int error = 0;
  std::vector<ConfigNetwork> networks;  // the records a run reads, in order
};

BoardConfig read_board_config(const std::string& path);

// Makes `dir`, the board directory, the current one; 0 or the errno met.
int enter_board(const std::string& dir);

}  // namespace mirzel

#endif  // MIRZEL_STAMP_BOARD_CONFIG_H_
