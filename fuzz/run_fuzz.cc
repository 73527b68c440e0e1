// A whole run in-process on the fake host, from a fuzzed configuration and
// logs, optionally with a fault at one host call or an interrupt at one
// check. Whatever the bytes, the run must end with every file closed, no
// input changed, at most two reports, each in the run's account, and at
// most one key prompt.
//
// Input: eight control bytes, then MIRZEL.CFG and the logs L1, L2 and L3,
// separated by "|||".
#include <errno.h>
#include <signal.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/path_name.h"
#include "line_model.h"
#include "require.h"
#include "run/run.h"
#include "support/fake_host.h"

const char mirzel::fuzz::kHeldTo[] = "whole run broke a rule";

namespace {

using mirzel::fuzz::require;
using mirzel::testing::FakeHost;
using mirzel::testing::Fault;
using mirzel::testing::HostOp;

// Reports are told from echoed log lines by the write they come in: a
// report is one console write that begins with CR LF, while an echoed line
// never begins with CR (a CR that would begin it ends an empty line
// instead), so no log content can pass for a report.
std::size_t reports_in(const std::vector<std::string>& writes) {
  static const std::string kWords = " in line No line number in module MIRZEL   at address ";
  std::size_t n = 0;
  for (const std::string& w : writes) {
    if (w.size() > 2 && w.compare(0, 2, "\r\n") == 0 && w.find(kWords) != std::string::npos) ++n;
  }
  return n;
}

constexpr HostOp kOps[] = {HostOp::kConsoleWrite, HostOp::kOpenRead,     HostOp::kCreate,
                           HostOp::kRead,         HostOp::kWrite,        HostOp::kClose,
                           HostOp::kIdentify,     HostOp::kIdentifyOpen, HostOp::kTruncate};
constexpr std::size_t kOpChoices = sizeof kOps / sizeof kOps[0] + 1;  // and none
constexpr int kErrors[] = {EIO,    ENOSPC,  EACCES, ENOMEDIUM, EMFILE,      EROFS, ETXTBSY,
                           ENOENT, ENOTDIR, EISDIR, ENXIO,     EMEDIUMTYPE, EFBIG, 0};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  const std::uint8_t* control = data;
  std::vector<std::string> parts;
  const std::string rest(reinterpret_cast<const char*>(data) + 8, size - 8);
  for (std::size_t from = 0;;) {
    const std::size_t sep = rest.find("|||", from);
    parts.push_back(rest.substr(from, sep == std::string::npos ? std::string::npos : sep - from));
    if (sep == std::string::npos || parts.size() == 4) break;
    from = sep + 3;
  }
  parts.resize(4);
  const char* const names[4] = {"MIRZEL.CFG", "L1", "L2", "L3"};

  FakeHost host;
  for (int i = 0; i < 4; ++i) host.put_file(names[i], parts[i]);
  // Last night's bulletin: a configuration that names it has it looked at,
  // compared with the inputs and cut.
  const std::string old_bulletin = "last night's bulletin\r\n";
  host.put_file("B1.TXT", old_bulletin);
  // Control: fault op (0 none), the call it hits, its errno, bytes the disk
  // takes, the interrupt check (two bytes, 0 none), flags, block size.
  if (control[0] % kOpChoices != 0) {
    const HostOp op = kOps[control[0] % kOpChoices - 1];
    int error = kErrors[control[2] % (sizeof kErrors / sizeof kErrors[0])];
    const long taken = control[3] == 0 ? -1 : control[3] - 1;
    // Error 0 is a plain short write; no other call fails without an errno.
    if (error == 0 && (op != HostOp::kWrite || taken < 0)) error = EIO;
    host.faults.push_back(Fault{op, 1 + control[1] % 32, "", error, taken});
  }
  host.interrupt_at_check = control[4] | (control[5] << 8);
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};
  host.interrupt_signal = signals[control[6] % 3];
  host.interactive = (control[6] & 0x10) != 0;
  host.block_limit = control[7];

  const mirzel::RunAccount account = mirzel::run_program(host);
  const mirzel::ExitOutcome outcome = mirzel::exit_outcome(account);

  require(host.open_handles() == 0, "a file left open");
  require(host.arms == 1 && host.restores == 1, "the host's state was not given back once");
  require(host.key_waits <= (host.interactive ? 1 : 0), "more than one key prompt");
  require(outcome.status == 0 || outcome.status == 1, "exit status");
  require(outcome.signal == 0 || (outcome.signal == host.interrupt_signal && outcome.status == 0),
          "ended by a signal it was not sent");
  const std::size_t reports = reports_in(host.console_writes);
  if (host.faults.empty()) {
    require(reports <= 1, "two reports from one failure");
  } else {
    require(reports <= 2, "more than two reports");
  }
  if (outcome.status == 0 && outcome.signal == 0) {
    require(reports == 0 && host.key_waits == 0, "a report or a prompt after a normal end");
  }
  // The account tells what the console showed: one failure a report.
  require(account.failures.size() == reports, "the account's failures are not the reports");
  require((account.end == mirzel::EndKind::kInterrupt) == (outcome.signal != 0),
          "the account's end is not how the process ends");

  // Only the two bulletin paths of the configuration are ever written,
  // and an input file changes only when it is named as a bulletin.
  mirzel::fuzz::LineModel cfg(parts[0]);
  std::vector<std::string> header;
  for (int i = 0; i < 8; ++i) {
    if (std::optional<std::string> l = cfg.next_line()) header.push_back(*l);
  }
  std::set<std::string> bulletins;
  if (header.size() == 8) {
    bulletins = {mirzel::native_path(header[6]), mirzel::native_path(header[7])};
  }
  require(host.opened_for_writing.size() <= 2, "more than two bulletins");
  for (const std::string& w : host.opened_for_writing) {
    require(bulletins.count(w) == 1, "a file other than a bulletin opened for writing");
  }
  for (int i = 0; i < 4; ++i) {
    if (bulletins.count(names[i]) == 0) require(host.file(names[i]) == parts[i], "input changed");
  }
  if (bulletins.count("B1.TXT") == 0) {
    require(host.file("B1.TXT") == old_bulletin, "a file not named as a bulletin changed");
  }
  return 0;
}
