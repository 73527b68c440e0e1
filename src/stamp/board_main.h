// mirzel-stamp --board DIR: the board's files read, every network stamped,
// a line said for each.
#ifndef MIRZEL_STAMP_BOARD_MAIN_H_
#define MIRZEL_STAMP_BOARD_MAIN_H_

#include <string>

#include "cli/command_line.h"

namespace mirzel {

// Enters `dir`, reads its stamps.conf and MIRZEL.CFG and stamps each
// network: a line on standard output for each one stamped, on standard
// error for each one that is not and each wrong line of stamps.conf.
// Returns the exit status: 0, 1 when a network holds no new stamp or a
// line is wrong, 2 when the board's files cannot be read.
int board_main(const cli::Program& program, const std::string& dir);

}  // namespace mirzel

#endif  // MIRZEL_STAMP_BOARD_MAIN_H_
