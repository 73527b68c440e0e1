// Limits, descriptors and the user of the check's process.
#include "check/check_process.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "cli/command_line.h"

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

// The passwd entry of `name`, in storage the caller keeps.
bool find_user(const std::string& name, struct passwd& entry, std::vector<char>& storage) {
  storage.resize(16384);
  struct passwd* found = nullptr;
  return ::getpwnam_r(name.c_str(), &entry, storage.data(), storage.size(), &found) == 0 &&
         found != nullptr;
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
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1) continue;
    const int null_fd = ::open("/dev/null", O_RDWR);
    if (null_fd >= 0 && null_fd != fd) {
      ::dup2(null_fd, fd);
      ::close(null_fd);
    }
  }
}

std::string become_user(const std::string& name) {
  struct passwd entry {};
  std::vector<char> storage;
  if (!find_user(name, entry, storage)) return "no user " + name;
  const uid_t uid = entry.pw_uid;
  const gid_t gid = entry.pw_gid;
  if (::geteuid() != 0) {
    if (uid == ::geteuid() && uid == ::getuid()) return {};
    return "--user " + name + " needs root: the check cannot become another user";
  }
  if (::initgroups(name.c_str(), gid) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
    return "cannot become " + name + ": " + cli::error_words(errno);
  }
  // Nothing of root may be left to fall back on.
  if (uid != 0 && (::setuid(0) == 0 || ::geteuid() != uid)) return "cannot leave root for " + name;
  return {};
}

std::string effective_user() {
  struct passwd entry {};
  std::vector<char> storage(16384);
  struct passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, storage.data(), storage.size(), &found) == 0 &&
      found != nullptr) {
    return entry.pw_name;
  }
  return "uid " + std::to_string(::geteuid());
}

bool running_as_root() { return ::geteuid() == 0; }

}  // namespace mirzel
