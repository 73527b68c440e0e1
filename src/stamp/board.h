// mirzel-stamp --board: every network a board's stamps.conf names, stamped
// from its mailer's record with the kind its record of MIRZEL.CFG gives.
#ifndef MIRZEL_STAMP_BOARD_H_
#define MIRZEL_STAMP_BOARD_H_

#include <string>
#include <string_view>
#include <vector>

#include "stamp/mailer.h"
#include "stamp/stamps_conf.h"

namespace mirzel {

// A network record of MIRZEL.CFG, as a run reads it.
struct ConfigNetwork {
  std::string log_path;
  std::string kind;
};

// What was done for one network, or said of one line of stamps.conf.
struct BoardReport {
  bool ok = false;  // stamped, or held that stamp already
  std::string text;
};

// Stamps each network of `conf` in its order, one report a network after a
// report for each problem of the file (`conf_shown` names it in them). A
// network whose log no record of `networks` names, or whose kind is
// neither P nor R, is left as it was: its kind is not known.
std::vector<BoardReport> stamp_board(const StampsConf& conf, std::string_view conf_shown,
                                     const std::vector<ConfigNetwork>& networks,
                                     const Clock& clock);

}  // namespace mirzel

#endif  // MIRZEL_STAMP_BOARD_H_
