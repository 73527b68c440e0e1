// The process mirzel-check runs in: the limits a run started the same way
// would meet, read before the check changes anything; the check made safe
// to run (no core file, its own limits and closed descriptors out of its
// way); and the service's user taken on, as a unit's User= does.
#ifndef MIRZEL_CHECK_CHECK_PROCESS_H_
#define MIRZEL_CHECK_CHECK_PROCESS_H_

#include <string>

#include "check/check_host.h"

namespace mirzel {

// RLIMIT_FSIZE, RLIMIT_NOFILE and the descriptors open now (as far as a
// run could reach: up to five free numbers). Called first, before the
// check opens anything.
RunLimits measure_run_limits();

// Leaves no core file anywhere (RLIMIT_CORE 0), ignores SIGXFSZ, lifts the
// check's own file-size and descriptor limits as far as they go (a run's
// were measured already), and puts /dev/null on closed standard
// descriptors, so that no file the check opens becomes its output.
void prepare_process();

// Becomes the user `name` with all of its groups (initgroups, setgid,
// setuid, in that order); a user other than oneself needs root. Returns
// an empty text, or what went wrong.
std::string become_user(const std::string& name);

// True when the check runs as root.
bool running_as_root();

}  // namespace mirzel

#endif  // MIRZEL_CHECK_CHECK_PROCESS_H_
