// The users of the system, read from /etc/passwd and /etc/group.
//
// The programs are linked static-pie. A static program that asks the C
// library (getpwnam_r, getpwuid_r, initgroups) about a user goes through
// /etc/nsswitch.conf: the files are read by the library itself, but every
// other service there is loaded as a shared library with a second C
// library beside the program's own, and on Debian 12 with libnss-systemd
// that crashes the program (a --user name that /etc/passwd lacks ended
// mirzel-check by SIGSEGV). So the two files are read here, line by line,
// as the C library's own "files" service reads them.
#include "os/users.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <vector>

#include "os/descriptor.h"

namespace mirzel {
namespace {

// Every byte of the file at `path`; empty when it cannot be read.
std::string contents_of(const char* path) {
  std::string text;
  const Descriptor fd(::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!fd.valid()) return text;
  char block[4096];
  for (;;) {
    const ssize_t n = ::read(fd.get(), block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(block, static_cast<std::size_t>(n));
  }
  return text;
}

// Calls `take` with each line of `text` until it returns true.
template <typename Take>
void each_line(std::string_view text, Take take) {
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    if (take(text.substr(0, end))) return;
    text.remove_prefix(std::min(end + 1, text.size()));
  }
}

// The first `n` fields of `line` split at ':'; false when it has fewer,
// or is blank or a comment ('#' after blanks), as the C library skips.
bool split(std::string_view line, std::string_view* fields, std::size_t n) {
  line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
  if (line.empty() || line.front() == '#') return false;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos && i + 1 < n) return false;
    fields[i] = line.substr(0, colon);
    line.remove_prefix(colon == std::string_view::npos ? line.size() : colon + 1);
  }
  return true;
}

// A user or group number: decimal digits only, within the type's range.
template <typename Id>
std::optional<Id> id_of(std::string_view text) {
  Id id{};
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, id);
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return id;
}

// Whether a name field names an entry: the NIS marks + and - of the old
// compat format name none.
bool is_name(std::string_view name) {
  return !name.empty() && name.front() != '+' && name.front() != '-';
}

template <typename Match>
std::optional<User> first_user(Match match) {
  std::optional<User> found;
  each_line(contents_of("/etc/passwd"), [&](std::string_view line) {
    found = passwd_entry(line);
    if (found && match(*found)) return true;
    found.reset();
    return false;
  });
  return found;
}

}  // namespace

std::optional<User> passwd_entry(std::string_view line) {
  // name:password:uid:gid:gecos:home:shell
  std::string_view f[4];
  if (!split(line, f, 4) || !is_name(f[0])) return std::nullopt;
  const std::optional<uid_t> uid = id_of<uid_t>(f[2]);
  const std::optional<gid_t> gid = id_of<gid_t>(f[3]);
  if (!uid || !gid) return std::nullopt;
  return User{std::string(f[0]), *uid, *gid};
}

std::optional<gid_t> group_with_member(std::string_view line, std::string_view name) {
  // name:password:gid:member,member,...
  std::string_view f[4];
  if (!split(line, f, 4) || !is_name(f[0])) return std::nullopt;
  const std::optional<gid_t> gid = id_of<gid_t>(f[2]);
  if (!gid) return std::nullopt;
  for (std::string_view members = f[3]; !members.empty();) {
    const std::size_t comma = std::min(members.find(','), members.size());
    if (members.substr(0, comma) == name) return gid;
    members.remove_prefix(std::min(comma + 1, members.size()));
  }
  return std::nullopt;
}

std::optional<User> user_named(const std::string& name) {
  return first_user([&](const User& user) { return user.name == name; });
}

std::optional<User> user_with_id(uid_t uid) {
  return first_user([&](const User& user) { return user.uid == uid; });
}

std::string user_name(uid_t uid) {
  if (std::optional<User> user = user_with_id(uid)) return std::move(user->name);
  return "uid " + std::to_string(uid);
}

std::string effective_user_name() { return user_name(::geteuid()); }

namespace {

// Its primary group, then each group that lists it, as initgroups has them.
std::vector<gid_t> groups_of(const User& user) {
  std::vector<gid_t> groups{user.gid};
  if (user.name.empty()) return groups;
  each_line(contents_of("/etc/group"), [&](std::string_view line) {
    const std::optional<gid_t> gid = group_with_member(line, user.name);
    if (gid && std::find(groups.begin(), groups.end(), *gid) == groups.end()) {
      groups.push_back(*gid);
    }
    return false;
  });
  return groups;
}

}  // namespace

int switch_to_user(const User& user) {
  const std::vector<gid_t> groups = groups_of(user);
  if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(user.gid) != 0 ||
      ::setuid(user.uid) != 0) {
    return errno;
  }
  // Nothing of root may be left to fall back on.
  if (user.uid != 0 && (::setuid(0) == 0 || ::geteuid() != user.uid)) return kRootKept;
  return 0;
}

ActingAs::ActingAs(const User& user) : gid_(::getegid()) {
  const int count = ::getgroups(0, nullptr);
  groups_.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
  if (count < 0 || ::getgroups(count, groups_.data()) != count) {
    error_ = errno != 0 ? errno : EINVAL;
    return;
  }
  const std::vector<gid_t> groups = groups_of(user);
  acting_ = true;
  if (::setgroups(groups.size(), groups.data()) != 0 || ::setegid(user.gid) != 0 ||
      ::seteuid(user.uid) != 0) {
    error_ = errno;
    give_back();
  }
}

ActingAs::~ActingAs() { give_back(); }

void ActingAs::give_back() noexcept {
  if (!acting_) return;
  acting_ = false;
  // With the saved user root's, none of these can fail.
  [[maybe_unused]] const int user = ::seteuid(0);
  [[maybe_unused]] const int group = ::setegid(gid_);
  [[maybe_unused]] const int groups = ::setgroups(groups_.size(), groups_.data());
}

}  // namespace mirzel
