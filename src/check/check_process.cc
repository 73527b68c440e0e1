// Limits, descriptors and the user of the check's process.
#include "check/check_process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <optional>

#include "cli/command_line.h"
#include "os/standard_descriptors.h"
#include "os/users.h"

namespace mirzel {
namespace {

std::uint64_t limit_of(int resource) {
  struct rlimit r {};
  if (::getrlimit(resource, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return kNoLimit;
  return static_cast<std::uint64_t>(r.rlim_cur);
}

void lift(int resource) {
  struct rlimit r {};
  if (::getrlimit(resource, &r) != 0 || r.rlim_cur == r.rlim_max) return;
  r.rlim_cur = r.rlim_max;
  ::setrlimit(resource, &r);
}

}  // namespace

RunLimits measure_run_limits() {
  RunLimits limits;
  limits.file_size = limit_of(RLIMIT_FSIZE);
  limits.descriptors = limit_of(RLIMIT_NOFILE);
  limits.open_descriptors.clear();
  // A run takes the lowest free numbers: at most three to fill the
  // standard ones and two files, so the open ones below the fifth free
  // number are all that matter.
  int free_seen = 0;
  for (int fd = 0; static_cast<std::uint64_t>(fd) < limits.descriptors && free_seen < 5; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1) {
      limits.open_descriptors.push_back(fd);
    } else {
      ++free_seen;
    }
  }
  return limits;
}

void prepare_process() {
  // A check that fails must leave nothing in the board directory.
  struct rlimit core {};
  if (::getrlimit(RLIMIT_CORE, &core) == 0) {
    core.rlim_cur = 0;
    ::setrlimit(RLIMIT_CORE, &core);
  }
  // Output redirected to a file under a file-size limit ends short, with
  // an error, rather than killing the check.
  ::signal(SIGXFSZ, SIG_IGN);
  lift(RLIMIT_FSIZE);
  lift(RLIMIT_NOFILE);
  // A check that cannot have them goes on: the run it foretells says so.
  fill_standard_descriptors();
}

std::string become_user(const std::string& name) {
  const std::optional<User> user = user_named(name);
  if (!user) return "no user " + name;
  if (::geteuid() != 0) {
    if (user->uid == ::geteuid() && user->uid == ::getuid()) return {};
    return "--user " + name + " needs root: the check cannot become another user";
  }
  const int error = switch_to_user(*user);
  if (error == kRootKept) return "cannot leave root for " + name;
  if (error != 0) return "cannot become " + name + ": " + cli::error_words(error);
  return {};
}

bool running_as_root() { return ::geteuid() == 0; }

}  // namespace mirzel
