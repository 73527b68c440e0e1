// What a run did, told by the run itself as a plain value: how it ended,
// and for each bulletin pass the file it wrote and the networks it read.
// mirzel takes its exit status from it; mirzel-check foretells a run from
// it. Nothing here is read back from the console.
#ifndef MIRZEL_STATE_RUN_ACCOUNT_H_
#define MIRZEL_STATE_RUN_ACCOUNT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/path_name.h"
#include "state/failure_code.h"
#include "state/step.h"

namespace mirzel {

enum class EndKind { kNormal, kFailure, kInvalidStyle, kInterrupt };

// Where a failure was met, handed over by the place that stops the run:
// each field means what the FailureAccount field of its name means. The
// path is a view of the caller's; the account keeps a copy.
struct FailureSite {
  FileRole role = FileRole::kNone;
  FileOp op = FileOp::kOpenRead;
  std::string_view path;
  int error = 0;
  PathCheck path_check{};
  int input = -1;
  int network = -1;
  int config_line = 0;
};

struct FailureAccount {
  FailureCode code{};
  Step step{};  // the location of the report
  FileRole role = FileRole::kNone;
  FileOp op = FileOp::kOpenRead;  // with a role
  std::string path;               // with a role: the path as written
  int error = 0;  // the errno met; 0 for a broken name rule, a line too long, the end of data,
                  // a short write or a bulletin that names an input
  PathCheck path_check;  // what the name rules said of `path`
  // A bulletin refused because it is an input: 0 for MIRZEL.CFG, k for the
  // log of network k-1; -1 otherwise.
  int input = -1;
  // The network whose log, or name, the failure met (from 0); -1 when none.
  int network = -1;
  // While MIRZEL.CFG was loaded: the line being read (from 1), 0 otherwise.
  int config_line = 0;
};

enum class BulletinFate { kUntouched, kCreated, kReplaced };

struct NetworkAccount {
  std::string echoed_line;  // the first non-empty line of the log
  std::string time_text;    // what was cut from it
};

struct PassAccount {
  char style = 0;  // 'X', 'I' or 'A'
  std::string bulletin_path;
  BulletinFate fate = BulletinFate::kUntouched;
  std::uint64_t bytes = 0;               // what the file took in this pass
  std::int16_t net_index = -1;           // the network being written, -1 before the first
  std::vector<NetworkAccount> networks;  // in table order, as far as the pass got
};

struct RunAccount {
  EndKind end = EndKind::kNormal;
  // Every failure reported, in order: the one that stopped the run, then
  // any met while files were written out at the end. The last one is the
  // end reason when `end` is kFailure.
  std::vector<FailureAccount> failures;
  // A failure before the first step (reported in the short form), which
  // leaves `failures` empty.
  std::optional<FailureCode> setup_failure;
  std::string invalid_style;              // with kInvalidStyle: line 6 as read
  int signal = 0;                         // the signal that asked for the interrupt, if one did
  std::vector<std::string> config_lines;  // MIRZEL.CFG as read so far, a line each
  bool config_loaded = false;
  std::int16_t networks = 0;        // the entry count, once loaded
  std::vector<PassAccount> passes;  // in the order written

  const FailureAccount* failure() const { return failures.empty() ? nullptr : &failures.back(); }
};

// How the process is to end: with `status`, or by `signal` when it is not 0.
struct ExitOutcome {
  int status = 0;
  int signal = 0;
};

// 0 after a normal end, 1 after a failure or the invalid style letter, and
// death by the signal after an interrupt.
ExitOutcome exit_outcome(const RunAccount& account);

}  // namespace mirzel

#endif  // MIRZEL_STATE_RUN_ACCOUNT_H_
