// What every routine of a run works with: the host, the file table, the
// step under way and the account of the run. The routines that end a run
// (check_break, fatal_stop, end_run) take it; the data a routine makes is
// passed and returned as values.
#ifndef MIRZEL_STATE_RUN_CONTEXT_H_
#define MIRZEL_STATE_RUN_CONTEXT_H_

#include "files/file_table.h"
#include "host/host.h"
#include "state/run_account.h"
#include "state/step.h"

namespace mirzel {

// How the bulletins reach their paths: written there from the first line,
// or (mirzel --keep-last-good) each into a new file that takes the place of
// the old one only at a normal end of the run.
enum class BulletinMode { kInPlace, kKeepLastGood };

struct RunContext {
  explicit RunContext(Host& h, BulletinMode mode = BulletinMode::kInPlace)
      : host(h), files(h), bulletin_mode(mode) {}
  RunContext(const RunContext&) = delete;
  RunContext& operator=(const RunContext&) = delete;

  Host& host;
  FileTable files;  // numbers 1 and 2
  Step step{};      // the step under way
  RunAccount account;
  const BulletinMode bulletin_mode;
};

}  // namespace mirzel

#endif  // MIRZEL_STATE_RUN_CONTEXT_H_
