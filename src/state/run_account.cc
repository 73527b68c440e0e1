// How the process ends after a run.
#include "state/run_account.h"

namespace mirzel {

ExitOutcome exit_outcome(const RunAccount& account) {
  switch (account.end) {
    case EndKind::kNormal: return {0, 0};
    case EndKind::kInterrupt: return {0, account.signal};
    case EndKind::kFailure:
    case EndKind::kInvalidStyle: break;
  }
  return {1, 0};
}

}  // namespace mirzel
