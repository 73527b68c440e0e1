// What mirzel-check asks of a board's file system: read-only and bounded.
// Nothing here writes, creates or cuts a file, no FIFO is ever opened
// (its open could wait for ever, or take what a writer meant for a run),
// and no read waits longer than a short bound. Paths are in the program's
// spelling (backslash or slash), as a run holds them.
#ifndef MIRZEL_CHECK_BOARD_FILES_H_
#define MIRZEL_CHECK_BOARD_FILES_H_

#include <errno.h>

#include <cstdint>
#include <string>

#include "host/host.h"

namespace mirzel {

// What a bounded read gives when no byte came within its bound: a run
// would wait there. No file operation of a run gives it, since a run
// opens its files without O_NONBLOCK.
inline constexpr int kWouldWait = EWOULDBLOCK;

// How long one read may wait for a byte before a run is said to wait
// there.
inline constexpr int kReadBoundMs = 2000;

// What the look before an open for reading says (see look_before_reading).
struct ReadLook {
  int error = 0;
  FileKind kind = FileKind::kOther;  // with error 0
  // With a FIFO, which is never opened here: the errno its open would meet
  // before it waits (its mode, as the effective user is refused).
  int fifo_error = 0;
};

// The room left on a file system for this process.
struct SpaceLook {
  bool known = false;
  std::uint64_t free_bytes = 0;
  std::uint64_t free_inodes = 0;
  std::uint64_t block = 1;  // the unit a file grows by
};

// What the run's open of a bulletin for writing would meet.
struct CreateLook {
  int error = 0;                // the errno of the open; 0 when it would succeed
  bool exists = false;          // a file is there, and is opened as it is
  FileIdentity identity;        // with exists: the file's (links followed)
  std::uint64_t size = 0;       // with exists
  std::uint64_t allocated = 0;  // with exists: the bytes its blocks take
  // Without exists: where the open would make the file (the directory and
  // the name in it; through a symbolic link to nothing, where it points).
  FileIdentity directory;
  std::string name;
  std::string made_path;  // the path of the file made, in the host's spelling
  SpaceLook space;        // of the file system the file is, or would be, on
};

// A path as it stands, links not followed: for the words of a finding.
struct PathLook {
  int error = 0;  // lstat's errno
  bool link = false;
  std::string target;    // with link: where it points
  int follow_error = 0;  // with link: stat's errno (ENOENT to nothing, ELOOP a loop)
};

class BoardFiles {
 public:
  BoardFiles() = default;
  BoardFiles(const BoardFiles&) = delete;
  BoardFiles& operator=(const BoardFiles&) = delete;
  virtual ~BoardFiles() = default;

  // The look a run's open for reading makes before the open itself.
  virtual ReadLook look_read(const std::string& path) = 0;
  // Opens `path` for reading, never waiting; not for a FIFO (look first).
  // Errors as a run's open meets them.
  virtual OpenResult open_read(const std::string& path) = 0;
  // One read of at most `max` bytes; kWouldWait when none came within the
  // bound. Count 0 with no error is the end.
  virtual IoResult read_block(Handle h, char* buffer, std::size_t max) = 0;
  virtual void close(Handle h) = 0;
  // As Host::identify: what `path` names, links followed.
  virtual FileIdentity identify(const std::string& path) = 0;
  // What the run's open of `path` for writing would meet (it creates the
  // file when missing, and otherwise opens it untruncated).
  virtual CreateLook look_create(const std::string& path) = 0;
  virtual PathLook look(const std::string& path) = 0;
};

}  // namespace mirzel

#endif  // MIRZEL_CHECK_BOARD_FILES_H_
