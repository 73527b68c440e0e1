// The errors of a run's account in words: each failure the run meets, on
// the line of MIRZEL.CFG it comes from, with the message the run prints
// and what on the board causes it; the place where a run would wait; the
// invalid style letter.
#ifndef MIRZEL_CHECK_EXPLAIN_H_
#define MIRZEL_CHECK_EXPLAIN_H_

#include <cstdint>
#include <string>
#include <vector>

#include "check/board_files.h"
#include "check/check.h"
#include "check/check_host.h"
#include "state/run_account.h"

namespace mirzel {

// What the words are made from besides a failure itself.
struct RunFacts {
  BoardFiles& files;
  const CheckOptions& options;
  const std::vector<std::string>& lines;  // MIRZEL.CFG as a run reads it
  const RunAccount& account;
  const LimitMet& limit;
  // The bytes each pass would write with no limit on them; filled only
  // when a limit stopped a write.
  const std::vector<std::uint64_t>& full_bytes;
};

// The line of MIRZEL.CFG a failure comes from; 0 for the file as a whole.
int failure_line(const FailureAccount& failure, const RunAccount& account);

// The error for one failure of the account.
Finding explain_failure(const FailureAccount& failure, const RunFacts& facts);

// The error for a failure before the first step (the short form).
Finding explain_setup(FailureCode code, const RunFacts& facts);

// The error for the place the run would wait.
Finding explain_wait(const RunWait& wait, const RunFacts& facts);

// The line a wait is met on.
int wait_line(const RunWait& wait, const RunAccount& account);

}  // namespace mirzel

#endif  // MIRZEL_CHECK_EXPLAIN_H_
