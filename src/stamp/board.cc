// Stamping a board's networks.
#include "stamp/board.h"

#include <algorithm>

#include "bulletin/frames.h"
#include "host/path_name.h"
#include "stamp/record_stamp.h"

namespace mirzel {
namespace {

// The record of MIRZEL.CFG whose log is `log`; null when none is.
const ConfigNetwork* network_of(const std::vector<ConfigNetwork>& networks, std::string_view log) {
  // Both names go through native_path before they are compared, so the match is on the converted
  // paths, and the first record that matches is the one used.
  const std::string wanted = native_path(log);
  for (const ConfigNetwork& n : networks) {
    if (native_path(n.log_path) == wanted) return &n;
  }
  return nullptr;
}

// Joins what stamps.conf says of a network (log, addresses, mailer) with the kind MIRZEL.CFG gives
// it, and hands both to stamp_from_record. The two refusals come before that call, so a network of
// unknown kind has nothing written for it.
BoardReport stamp_one(const StampsConf& conf, const StampsNetwork& n,
                      const std::vector<ConfigNetwork>& networks, const Clock& clock) {
  const ConfigNetwork* record = network_of(networks, n.log);
  if (record == nullptr) {
    return {false, n.log +
                       ": no network of MIRZEL.CFG has this log, so its kind is not known; it is "
                       "left as it was"};
  }
  const std::string kind = upper_ascii(record->kind);
  if (kind != "P" && kind != "R") {
    return {false, n.log + ": the kind of its network in MIRZEL.CFG is '" + record->kind +
                       "', neither P nor R; it is left as it was"};
  }
  // `mailer` is an index into conf.mailers and is not checked here: it must come from the same
  // StampsConf as the network.
  const StampsMailer& m = conf.mailers[n.mailer];
  RecordStamp r;
  r.log = native_path(n.log);
  // The test above leaves exactly one letter in `kind`, so a "p" in MIRZEL.CFG arrives here as
  // 'P'.
  r.kind = kind[0];
  r.words = default_words(r.kind);
  r.mailer = m.mailer;
  r.record = m.record;
  r.query.nodes = n.addresses;
  r.query.unsecured = n.unsecured;
  r.node_words = n.address_words;
  const RecordStampDone done = stamp_from_record(r, clock);
  // A failed write gives its message as it stands; other failures get the log's name put before
  // them.
  if (!done.stamped) return {false, done.write_failed ? done.message : n.log + ": " + done.message};
  return {true, n.log + (done.changed ? ": stamped: " : ": as it was: ") + done.line + " (" +
                    std::string(mailer_name(m.mailer)) + ")"};
}

}  // namespace

std::vector<BoardReport> stamp_board(const StampsConf& conf, std::string_view conf_shown,
                                     const std::vector<ConfigNetwork>& networks,
                                     const Clock& clock) {
  std::vector<BoardReport> out;
  // Problems of the file come first, each with ok false, so one wrong line makes the run fail even
  // when every network is stamped.
  for (const StampsProblem& p : conf.problems) {
    out.push_back({false, std::string(conf_shown) + ":" + std::to_string(p.line) + ": " + p.text});
  }
  for (const StampsNetwork& n : conf.networks) out.push_back(stamp_one(conf, n, networks, clock));
  return out;
}

}  // namespace mirzel
