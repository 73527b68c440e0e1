// The users of the system: looking one up by name or number, and taking
// one on. A user is one of /etc/passwd, its groups those of /etc/group
// (users.cc says why no other source of users is asked).
#ifndef MIRZEL_OS_USERS_H_
#define MIRZEL_OS_USERS_H_

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirzel {

struct User {
  std::string name;  // empty for a user the system has no name for
  uid_t uid = 0;
  gid_t gid = 0;  // the primary group
};

// The user a line of /etc/passwd describes; none for a line that holds
// none (a comment, too few fields, a number that is not one).
std::optional<User> passwd_entry(std::string_view line);

// The group number of a line of /etc/group when it lists `name` as a
// member; none otherwise.
std::optional<gid_t> group_with_member(std::string_view line, std::string_view name);

// The first user of that name or number in /etc/passwd; none when it has
// no such user (or cannot be read).
std::optional<User> user_named(const std::string& name);
std::optional<User> user_with_id(uid_t uid);

// The name of user `uid`, or "uid N" when the system has none for it.
std::string user_name(uid_t uid);

// The name of the user this process runs as (its effective user).
std::string effective_user_name();

// Becomes `user` with all of its groups (its primary group alone when it
// has no name): its groups (setgroups), setgid,
// setuid, in that order, then makes sure no way back to root is left. Needs root for
// a user other than oneself. 0, the errno of the step that failed, or
// kRootKept when root could still be taken back after them.
inline constexpr int kRootKept = -1;
int switch_to_user(const User& user);

// Root acting as `user` while one lives: its groups (setgroups), setegid
// and seteuid, so that the file system grants what it grants that user and
// no more, and root's own identity back when it goes (the real and saved
// user stay root's, so that user can neither signal nor trace the
// process meanwhile). error() is 0, or the errno of a step that failed;
// then root's identity is kept.
class ActingAs final {
 public:
  explicit ActingAs(const User& user);
  ~ActingAs();
  ActingAs(const ActingAs&) = delete;
  ActingAs& operator=(const ActingAs&) = delete;
  int error() const { return error_; }

 private:
  void give_back() noexcept;
  std::vector<gid_t> groups_;  // root's own
  gid_t gid_ = 0;              // root's effective group
  bool acting_ = false;
  int error_ = 0;
};

}  // namespace mirzel

#endif  // MIRZEL_OS_USERS_H_
