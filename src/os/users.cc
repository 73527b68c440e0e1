// The password database and the process's user.
#include "os/users.h"

#include <errno.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace mirzel {
namespace {

// Runs `look` (getpwnam_r or getpwuid_r) with room enough for the entry:
// a buffer on the stack, then larger ones while the entry does not fit.
template <typename Look>
std::optional<User> look_up(Look look) {
  struct passwd entry {};
  struct passwd* found = nullptr;
  char first[4096];
  int error = look(&entry, first, sizeof first, &found);
  std::vector<char> more;
  for (std::size_t size = 4 * sizeof first; error == ERANGE && size <= 1024 * 1024; size *= 4) {
    more.resize(size);
    error = look(&entry, more.data(), more.size(), &found);
  }
  if (error != 0 || found == nullptr) return std::nullopt;
  return User{entry.pw_name, entry.pw_uid, entry.pw_gid};
}

}  // namespace

std::optional<User> user_named(const std::string& name) {
  return look_up([&](struct passwd* e, char* b, std::size_t n, struct passwd** f) {
    return ::getpwnam_r(name.c_str(), e, b, n, f);
  });
}

std::optional<User> user_with_id(uid_t uid) {
  return look_up([&](struct passwd* e, char* b, std::size_t n, struct passwd** f) {
    return ::getpwuid_r(uid, e, b, n, f);
  });
}

std::string user_name(uid_t uid) {
  if (std::optional<User> user = user_with_id(uid)) return std::move(user->name);
  return "uid " + std::to_string(uid);
}

std::string effective_user_name() { return user_name(::geteuid()); }

int switch_to_user(const User& user) {
  if (::initgroups(user.name.c_str(), user.gid) != 0 || ::setgid(user.gid) != 0 ||
      ::setuid(user.uid) != 0) {
    return errno;
  }
  // Nothing of root may be left to fall back on.
  if (user.uid != 0 && (::setuid(0) == 0 || ::geteuid() != user.uid)) return kRootKept;
  return 0;
}

}  // namespace mirzel
