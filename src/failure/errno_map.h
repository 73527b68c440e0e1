// What a host error means for the run: (operation, errno) to failure code,
// and the name-rule verdicts of a path.
#ifndef MIRZEL_FAILURE_ERRNO_MAP_H_
#define MIRZEL_FAILURE_ERRNO_MAP_H_

#include "host/path_name.h"
#include "state/failure_code.h"

namespace mirzel {

// The failure an errno means for `op`. A short write (error 0, fewer
// bytes taken) is passed as ENOSPC.
FailureCode failure_for_errno(FileOp op, int error);

// The failure of a path that breaks the name rules; `verdict` is not kOk.
FailureCode failure_for_path(PathVerdict verdict);

}  // namespace mirzel

#endif  // MIRZEL_FAILURE_ERRNO_MAP_H_
