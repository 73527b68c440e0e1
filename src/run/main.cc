// mirzel: writes the Network Statistics bulletin from MIRZEL.CFG.
#include "host/posix_host.h"
#include "run/run.h"

int main() {
  mirzel::PosixHost host;
  const mirzel::ExitOutcome outcome = mirzel::run_program(host);
  if (outcome.signal != 0) {
    host.raise_signal(outcome.signal);
    return 128 + outcome.signal;
  }
  return outcome.status;
}
