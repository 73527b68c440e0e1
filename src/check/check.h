// mirzel-check: what a run started in a board directory would meet and do,
// found by letting the run itself go through a host that writes nothing,
// and what the bytes of its inputs suggest was not meant.
#ifndef MIRZEL_CHECK_CHECK_H_
#define MIRZEL_CHECK_CHECK_H_

#include <string>
#include <vector>

#include "check/probe.h"
#include "host/host.h"

namespace mirzel {

enum class Severity { kError, kWarning, kNote };

struct Finding {
  int line = 0;  // in MIRZEL.CFG, from 1; 0 for the file as a whole
  Severity severity = Severity::kNote;
  std::string text;
};

// A network of the table as a run shows it.
struct NetworkPlan {
  std::string name;
  std::string log_path;
  std::string log_kind;
  bool reached = false;   // the first pass reads its log
  std::string line;       // the line the run echoes, when reached
  std::string time_text;  // what the run cuts from it
};

enum class RunEnd { kNormal, kFailure, kInvalidStyle, kUnknown };

struct CheckResult {
  // By line, the file as a whole first; on a line, an error comes first
  // and its notes follow it. At most one error: the failure the run meets.
  std::vector<Finding> findings;

  // What a run would do: the bulletins in the order they are written and
  // the networks in table order, once the configuration loads.
  bool loaded = false;
  std::string style_letter;
  std::vector<std::string> writes;
  std::vector<NetworkPlan> networks;

  // How the run ends. With kFailure: the message and location of its
  // report, and the report line itself. kUnknown: a FIFO stands in the way.
  RunEnd end = RunEnd::kNormal;
  std::string message;
  std::string location;
  std::string end_line;
  std::string fifo;

  // 0 when no error and no warning was found, else 1.
  int status() const;
};

// Checks the board directory that is the current directory of `files` and
// `probe`. `config` is how MIRZEL.CFG is named in the texts (with the
// directory it was found in).
CheckResult check_board(Host& files, Probe& probe, const std::string& config);

// Every finding as `CONFIG:LINE: error: TEXT` (`warning:`, `note:`; no
// LINE for the file as a whole), then what a run would do. Lines end LF.
std::string format_result(const CheckResult& result, const std::string& config);

}  // namespace mirzel

#endif  // MIRZEL_CHECK_CHECK_H_
