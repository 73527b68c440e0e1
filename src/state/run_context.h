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

struct RunContext {
  explicit RunContext(Host& h) : host(h), files(h) {}
  RunContext(const RunContext&) = delete;
  RunContext& operator=(const RunContext&) = delete;

  Host& host;
  FileTable files;  // numbers 1 and 2
  Step step{};      // the step under way
  RunAccount account;
};

}  // namespace mirzel

#endif  // MIRZEL_STATE_RUN_CONTEXT_H_
