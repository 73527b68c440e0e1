// The run driver: one whole run, from the banner to the end.
#ifndef MIRZEL_RUN_RUN_H_
#define MIRZEL_RUN_RUN_H_

#include "host/host.h"
#include "state/run_account.h"
#include "state/run_context.h"

namespace mirzel {

// Runs once on `host` and tells what the run did; exit_outcome() of it
// says how the process is to end. Every failure, the invalid style letter
// and the interrupt end here, never in exit().
RunAccount run_program(Host& host, BulletinMode mode = BulletinMode::kInPlace);

}  // namespace mirzel

#endif  // MIRZEL_RUN_RUN_H_
