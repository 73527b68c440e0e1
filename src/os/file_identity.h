// What a file is, and whether two names or descriptors lead to the same
// one: the same device and inode, whatever links led there.
#ifndef MIRZEL_OS_FILE_IDENTITY_H_
#define MIRZEL_OS_FILE_IDENTITY_H_

#include <cstdint>

struct stat;

namespace mirzel {

// What a path or an open file is (links followed). kDevice is a character
// or a block device, which no run reads.
enum class FileKind { kRegular, kFifo, kDirectory, kDevice, kOther };

struct FileIdentity {
  int error = 0;  // 0 when the path names something, else the errno met
  FileKind kind = FileKind::kOther;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

// True when both name one file: the same device and inode. Only
// identities without an error are worth comparing.
inline bool same_file(const FileIdentity& a, const FileIdentity& b) {
  return a.device == b.device && a.inode == b.inode;
}

// The identity that stat(2) or fstat(2) gave.
FileIdentity identity_of(const struct stat& st);

// What the open descriptor `fd` is (fstat(2)), or what `path` leads to
// (stat(2), links followed); the errno in `error` when it cannot be told.
FileIdentity identify_descriptor(int fd);
FileIdentity identify_path(const char* path);

}  // namespace mirzel

#endif  // MIRZEL_OS_FILE_IDENTITY_H_
