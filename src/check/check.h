// mirzel-check: what a run started in a board directory would meet and do.
// A whole run goes through CheckHost and tells what it did in its own
// account; the findings and the plan are built from that account and the
// board's files, never from what the run printed.
#ifndef MIRZEL_CHECK_CHECK_H_
#define MIRZEL_CHECK_CHECK_H_

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "check/board_files.h"
#include "check/check_host.h"
#include "stamp/mailer.h"
#include "state/run_account.h"

namespace mirzel {

enum class Severity { kError, kWarning, kNote };

struct Finding {
  Finding() = default;
  Finding(int at, Severity how, std::string words, std::string in = {})
      : line(at), severity(how), text(std::move(words)), file(std::move(in)) {}

  int line = 0;  // in its file, from 1; 0 for the file as a whole
  Severity severity = Severity::kNote;
  std::string text;
  std::string file;  // as the output names it; empty for MIRZEL.CFG
};

struct CheckOptions {
  std::string config = "MIRZEL.CFG";        // how MIRZEL.CFG is named in the texts
  std::string stamps_conf = "stamps.conf";  // and stamps.conf
  std::string directory;                    // the board directory as given; empty: here
  bool verbose = false;                     // notes on a log's further lines too
  std::string user = "root";                // the user the check runs as, for the texts
  bool root_unasked = false;                // root, and no --user: say what that means
  RunLimits limits;                         // what the run's process may do
  bool keep_last_good = false;              // play a run of mirzel --keep-last-good
  std::optional<std::int64_t> max_age;      // --max-age, in seconds
  std::string max_age_text;                 //   as given
  std::int64_t now = 0;                     // the check's clock (seconds since 1970), for --max-age
};

// A bulletin of the style, in the order written.
struct BulletinPlan {
  std::string path;    // as written on its line
  int line = 0;        // 7 or 8
  bool begun = false;  // the run got to its pass
  BulletinFate fate = BulletinFate::kUntouched;
  std::uint64_t bytes = 0;  // what the file holds when the run ends
  bool complete = false;    // the pass wrote it to the end
  bool waits = false;       // the run waits in its pass (see CheckResult::wait)
  // --keep-last-good: the file at the path stays as it is, since the run
  // does not end normally (or was never begun); then, whether there is
  // one, and its size.
  bool stays = false;
  bool stays_missing = false;
  std::uint64_t stays_bytes = 0;
  std::uint64_t rows = 0;  // of a caller's screen, that the bytes fill
};

enum class NetworkRead {
  kRead,        // the pass reads its log and echoes the line
  kStops,       // the run fails at this network
  kWaits,       // the run waits at its log
  kNotReached,  // the run ends before
};

struct NetworkPlan {
  std::string name, log_path, log_kind;
  std::optional<Mailer> mailer;                 // the mailer whose own record the log is
  NetworkRead read = NetworkRead::kNotReached;  // in the first pass
  std::string line;                             // with kRead: the line echoed
  std::string time_text;                        //   and the time cut from it
  // Style A's second pass, when it differs from the first.
  bool second_differs = false;
  NetworkRead second_read = NetworkRead::kNotReached;
  std::string second_line, second_time_text;
};

enum class RunEnd { kNormal, kFailure, kInvalidStyle, kWaits };

struct CheckResult {
  // By line, the file as a whole first; on a line, errors come first and
  // their notes follow them. An error is a failure the run meets, or a
  // place where it would wait.
  std::vector<Finding> findings;

  RunAccount account;  // the run's own account of itself
  RunWait wait;        // where the run would wait, with RunEnd::kWaits
  RunEnd end = RunEnd::kNormal;
  std::vector<std::string> config_lines;  // MIRZEL.CFG as a run reads it

  // The plan: what a run does and leaves, once the configuration loads.
  bool loaded = false;
  std::string style_letter;
  std::vector<BulletinPlan> bulletins;
  std::vector<NetworkPlan> networks;

  // 0 when no error and no warning was found, else 1.
  int status() const;
};

// Checks the board directory that `files` looks at. Throws std::bad_alloc
// when the check itself runs out of memory; the caller holds the memory
// reserve of state/memory_reserve.h, so that the throw has room.
CheckResult check_board(BoardFiles& files, const CheckOptions& options);

// Every finding as `CONFIG:LINE: error: TEXT` (`warning:`, `note:`; no
// LINE for the file as a whole), then the plan. Lines end LF. Names and
// words of the board are quoted as they are or in visible()'s form; the
// caller spells the controls for a terminal (spelled_utf8).
std::string format_result(const CheckResult& result, const CheckOptions& options);

}  // namespace mirzel

#endif  // MIRZEL_CHECK_CHECK_H_
