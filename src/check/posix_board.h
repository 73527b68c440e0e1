// The board's file system as mirzel-check sees it on Linux: stat(2),
// lstat(2), readlink(2), faccessat(2) and statvfs(3) for every question,
// open(2) with O_NONBLOCK and poll(2) for the bounded reads.
#ifndef MIRZEL_CHECK_POSIX_BOARD_H_
#define MIRZEL_CHECK_POSIX_BOARD_H_

#include <string>

#include "check/board_files.h"
#include "host/posix_host.h"

namespace mirzel {

class PosixBoard final : public BoardFiles {
 public:
  explicit PosixBoard(int read_bound_ms = kReadBoundMs) : bound_ms_(read_bound_ms) {}

  ReadLook look_read(const std::string& path) override;
  OpenResult open_read(const std::string& path) override;
  IoResult read_block(Handle h, char* buffer, std::size_t max) override;
  void close(Handle h) override;
  FileIdentity identify(const std::string& path) override;
  CreateLook look_create(const std::string& path) override;
  PathLook look(const std::string& path) override;

 private:
  // `native` as the open for writing meets it, after `hops` links to
  // nothing have been followed.
  CreateLook create_at(const std::string& native, int hops);
  CreateLook existing(const std::string& native, std::uint64_t size, std::uint64_t blocks);

  PosixHost host_;  // the run's own stat, for identities
  const int bound_ms_;
};

// Makes `path` the current directory; returns 0 or the errno met.
int change_directory(const std::string& path);

}  // namespace mirzel

#endif  // MIRZEL_CHECK_POSIX_BOARD_H_
