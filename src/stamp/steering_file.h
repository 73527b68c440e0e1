// A small file of the board that says which files mirzel-stamp writes
// (stamps.conf), read whole from the file system. Run as root, the tool
// takes only one that no one but root may change: a board's user who may
// edit it could otherwise name any file on the machine for root to replace.
#ifndef MIRZEL_STAMP_STEERING_FILE_H_
#define MIRZEL_STAMP_STEERING_FILE_H_

#include <cstddef>
#include <string>

namespace mirzel {

struct SteeringFile {
  // The errno of the open or of a read; EISDIR or EINVAL for a directory or
  // another file that is not a regular one, EFBIG for one longer than the
  // most asked for. Nothing is read then.
  int error = 0;
  // Read by root, and owned by another user or writable by its group or by
  // all (`owner` names its owner). Nothing is read then.
  bool foreign = false;
  std::string owner;
  std::string bytes;
};

// The file at `path`, at most `max` bytes, opened by open_regular (a FIFO
// or a device is refused without being opened) and looked at once open, so
// what is read is what was looked at.
SteeringFile read_steering_file(const std::string& path, std::size_t max);

}  // namespace mirzel

#endif  // MIRZEL_STAMP_STEERING_FILE_H_
