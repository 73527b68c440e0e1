// stat(2) and fstat(2) told as file identities.
#include "os/file_identity.h"

#include <errno.h>
#include <sys/stat.h>

namespace mirzel {
namespace {

// Turns what stat(2) or fstat(2) reports into a kind and the device and inode that same_file()
// compares; both identify functions go through identity_of() when their call succeeds.
FileKind kind_of(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return FileKind::kRegular;
  if (S_ISFIFO(st.st_mode)) return FileKind::kFifo;
  if (S_ISDIR(st.st_mode)) return FileKind::kDirectory;
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return FileKind::kDevice;
  return FileKind::kOther;
}

}  // namespace

FileIdentity identity_of(const struct stat& st) {
  return {0, kind_of(st), static_cast<std::uint64_t>(st.st_dev),
          static_cast<std::uint64_t>(st.st_ino)};
}

FileIdentity identify_descriptor(int fd) {
  struct stat st {};
  // Device and inode are 0 on failure, so two failed lookups would match in same_file(): look at
  // error first.
  if (::fstat(fd, &st) != 0) return {errno, FileKind::kOther, 0, 0};
  return identity_of(st);
}

FileIdentity identify_path(const char* path) {
  struct stat st {};
  if (::stat(path, &st) != 0) return {errno, FileKind::kOther, 0, 0};
  return identity_of(st);
}

}  // namespace mirzel
