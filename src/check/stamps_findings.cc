// The check's words on stamps.conf.
#include "check/stamps_findings.h"

#include <algorithm>

#include "check/board_reading.h"
#include "check/texts.h"
#include "cli/command_line.h"
#include "host/path_name.h"
#include "input/config_layout.h"
#include "stamp/mailer.h"
#include "stamp/stamps_conf.h"

namespace mirzel {
namespace {

// Why the board's user cannot read `path`, in words; empty when it can.
// With `head`, the first bytes of what it can read.
std::string unreadable(BoardFiles& files, const std::string& path, const CheckOptions& o,
                       std::string* head) {
  // Three steps follow, each only after the one before went well: look at the path, open it, read
  // its head. The look gives the clearest words, and the opening proves the file can be read.
  const ReadLook look = files.look_read(path);
  // look_at_records compares with these exact words to pass over a missing rotation, so a change
  // here must be made there too.
  if (look.error == ENOENT) return "does not exist";
  if (look.error == EACCES || look.error == EPERM) {
    return "cannot be read by " + o.user + " (owner, mode)";
  }
  if (look.error != 0) return "cannot be looked at: " + cli::error_words(look.error);
  // Other kinds are turned away before the opening, so no FIFO or device is opened just to be
  // tested.
  if (look.kind != FileKind::kRegular) return "is not a regular file";
  const OpenResult r = files.open_read(path);
  if (r.error == EACCES || r.error == EPERM) {
    return "cannot be read by " + o.user + " (owner, mode)";
  }
  if (r.error != 0) return "cannot be read: " + cli::error_words(r.error);
  // The handle only proved that the file opens; first_bytes is given the path, not the handle.
  files.close(r.handle);
  // `head` is set only on success, so a caller's string stays as it was whenever a reason is
  // returned.
  if (head != nullptr) *head = first_bytes(files, path, kRecordHeadSize);
  return {};
}

void look_at_records(std::vector<Finding>& out, const StampsConf& conf, BoardFiles& files,
                     const CheckOptions& o) {
  for (const StampsMailer& m : conf.mailers) {
    const std::string name(mailer_name(m.mailer));
    // The first path of a mailer's line must exist, and the later ones are its rotations. Only the
    // first has its head read and compared with the mailer's form.
    for (std::size_t i = 0; i < m.record.size(); ++i) {
      std::string head;
      const std::string why = unreadable(files, m.record[i], o, i == 0 ? &head : nullptr);
      // A rotation that is not there yet is passed over, as --board does.
      if (i > 0 && why == "does not exist") continue;
      if (!why.empty()) {
        out.push_back({m.line, Severity::kWarning,
                       visible(m.record[i]) + ", the record of " + name + ", " + why +
                           ": mirzel-stamp --board stamps none of the networks of this line",
                       o.stamps_conf});
      } else if (!head.empty() && !looks_like(m.mailer, head)) {
        // Reached only with some bytes in the head, so an empty record is not called a wrong one.
        // The quote ends at the first LF or after 80 bytes, whichever comes first; with no LF,
        // find gives npos and 80 is the smaller.
        out.push_back({m.line, Severity::kWarning,
                       visible(m.record[i]) + " does not look like the record " + name +
                           " writes: its first line is " +
                           visible(head.substr(0, std::min(head.find('\n'), std::size_t{80}))),
                       o.stamps_conf});
      }
    }
  }
}

}  // namespace

void add_stamps_findings(std::vector<Finding>& out, const CheckResult& r, BoardFiles& files,
                         const CheckOptions& o) {
  const ReadLook look = files.look_read(kStampsConfName);
  // stamps.conf is optional, so a missing one gives no finding, and networks are not told that
  // they are in no line of it.
  if (look.error == ENOENT) return;
  std::string bytes;
  const std::string why = unreadable(files, kStampsConfName, o, nullptr);
  if (!why.empty()) {
    out.push_back({0, Severity::kWarning,
                   "stamps.conf " + why + ": mirzel-stamp --board stamps nothing", o.stamps_conf});
    return;
  }
  // One byte more than the limit is asked for: getting it proves the file too long without reading
  // the rest.
  bytes = first_bytes(files, kStampsConfName, kLongestStampsConf + 1);
  if (bytes.size() > kLongestStampsConf) {
    out.push_back(
        {0, Severity::kWarning, "stamps.conf is longer than mirzel-stamp reads", o.stamps_conf});
    return;
  }
  // Problems do not end the check: the mailers and networks that were parsed are still looked at
  // below.
  const StampsConf conf = parse_stamps_conf(bytes);
  for (const StampsProblem& p : conf.problems) {
    // It quotes the file's words as they are; the report spells out their
    // controls, as mirzel-stamp's messages do.
    out.push_back({p.line, Severity::kWarning, p.text, o.stamps_conf});
  }
  look_at_records(out, conf, files, o);
  // The records above need only stamps.conf, but the comparisons below need the networks of a
  // loaded configuration. Without one, every network in stamps.conf would seem to be unknown.
  if (!r.loaded) return;
  for (std::size_t k = 0; k < r.networks.size(); ++k) {
    if (network_for(conf, r.networks[k].log_path) != nullptr) continue;
    out.push_back({line_of(static_cast<int>(k), RecordField::kLogPath), Severity::kNote,
                   visible(r.networks[k].log_path) +
                       " is in no line of stamps.conf: mirzel-stamp --board leaves it alone"});
  }
  // The opposite direction of the loop above: that one finds networks stamps.conf leaves out, this
  // one finds entries with no network behind them. Both names go through native_path, so different
  // spellings of one path can still match.
  for (const StampsNetwork& n : conf.networks) {
    bool named = false;
    for (const NetworkPlan& net : r.networks)
      named = named || native_path(net.log_path) == native_path(n.log);
    if (named) continue;
    out.push_back({n.line, Severity::kWarning,
                   n.log + " is the log of no network of MIRZEL.CFG: mirzel-stamp --board cannot "
                           "tell its kind, and leaves it alone",
                   o.stamps_conf});
  }
}

}  // namespace mirzel
