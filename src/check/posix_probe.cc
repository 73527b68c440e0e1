// The probe's Linux system calls: stat(2) and faccessat(2), never open(2).
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "check/probe.h"

namespace mirzel {
namespace {

std::string parent_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string inode_name(const struct stat& st) {
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

}  // namespace

PathKind PosixProbe::kind(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return PathKind::kNone;
  if (S_ISREG(st.st_mode)) return PathKind::kRegular;
  if (S_ISDIR(st.st_mode)) return PathKind::kDirectory;
  if (S_ISFIFO(st.st_mode)) return PathKind::kFifo;
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return PathKind::kDevice;
  return PathKind::kOther;
}

std::string PosixProbe::identity(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return inode_name(st);
  if (errno != ENOENT) return {};
  if (::stat(parent_of(path).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  return inode_name(st) + "/" + base_of(path);
}

// What open(path, O_WRONLY | O_CREAT | O_TRUNC) would answer, found by
// looking only.
int PosixProbe::create_error(const std::string& path) {
  struct stat st {};
  if (!path.empty() && path.back() == '/') {
    // A name with a slash after it is a directory's, which no open for
    // writing makes or takes, once the way to it is there.
    const std::size_t end = path.find_last_not_of('/');
    if (end == std::string::npos) return EISDIR;
    const std::string parent = parent_of(path.substr(0, end + 1));
    if (::stat(parent.c_str(), &st) != 0) return errno;
    return S_ISDIR(st.st_mode) ? EISDIR : ENOTDIR;
  }
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return EISDIR;
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
  }
  if (errno != ENOENT) return errno;
  // A missing file is made in its directory, which must exist and take a
  // new name.
  const std::string parent = parent_of(path);
  if (::stat(parent.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  return ::faccessat(AT_FDCWD, parent.c_str(), W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

int change_directory(const std::string& path) { return ::chdir(path.c_str()) == 0 ? 0 : errno; }

}  // namespace mirzel
