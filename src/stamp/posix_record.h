// A mailer's record read from the file system: the file it writes now and
// its rotations, newest first.
#ifndef MIRZEL_STAMP_POSIX_RECORD_H_
#define MIRZEL_STAMP_POSIX_RECORD_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "stamp/mailer.h"

namespace mirzel {

// Why a record gave no time, other than holding no session that counts.
enum class RecordFault {
  kNone,
  kOpen,        // `error` says why a file could not be opened or looked at
  kNotAFile,    // a directory, a FIFO or a device (`error` EISDIR or EINVAL)
  kCompressed,  // a gzip file: it cannot be read from its end
  kRead,        // `error` says why a read failed
  kShrank,      // the file kept getting shorter while it was read
  kTooLarge,    // far larger than the mailer writes it: not read
};

struct RecordRead {
  std::optional<LocalTime> when;  // the end of the newest session that counts
  std::string line;               // the line it was read from
  std::size_t file = 0;           // the file it was found in, or the one at fault
  RecordFault fault = RecordFault::kNone;
  int error = 0;
  std::size_t files_read = 0;     // the files scanned; a missing rotation is not
  std::uint64_t newest_size = 0;  // the first file's size as it was scanned
  std::uint64_t reads = 0;        // the reads of every file, and what they gave
  std::uint64_t bytes_read = 0;
};

// The newest session that counts in `files`, the mailer's record now and
// its rotations, newest first: the first file that holds one gives it.
// Each is opened (and looked at: a regular file, not compressed) before any
// is read, so a rotation meanwhile moves no session out of reach. A
// rotation that does not exist is passed over; the first file must. A file
// cut shorter while it is read (copytruncate) is read again from its new
// end.
RecordRead read_record(Mailer mailer, std::span<const std::string> files, const SessionQuery& query,
                       const Clock& clock);

}  // namespace mirzel

#endif  // MIRZEL_STAMP_POSIX_RECORD_H_
