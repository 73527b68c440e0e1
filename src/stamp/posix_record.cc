// Mailers' records and the local clock, with Linux system calls.
#include "stamp/posix_record.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "os/descriptor.h"
#include "os/regular_file.h"
#include "stamp/posix_stamp.h"

namespace mirzel {
namespace {

// An open record file, closed when it goes.
class RecordFile {
 public:
  // Opens `path`; the fault, and its errno in `error`.
  RecordFault open(const std::string& path, int& error) {
    // A FIFO or a device put in the record's place is neither waited at
    // nor opened.
    RegularFile file = open_regular(path.c_str());
    error = file.error;
    if (file.error != 0) return file.not_regular ? RecordFault::kNotAFile : RecordFault::kOpen;
    fd_ = std::move(file.fd);
    unsigned char magic[2] = {0, 0};
    if (read_at(0, std::span<char>(reinterpret_cast<char*>(magic), 2)) == 2 && magic[0] == 0x1f &&
        magic[1] == 0x8b) {
      return RecordFault::kCompressed;
    }
    return RecordFault::kNone;
  }
  bool is_open() const { return fd_.valid(); }
  std::int64_t read_at(std::uint64_t offset, std::span<char> into) const {
    for (;;) {
      const ssize_t n = ::pread(fd_.get(), into.data(), into.size(), static_cast<off_t>(offset));
      if (n >= 0) return n;
      if (errno != EINTR) return -errno;
    }
  }
  // The size now, or minus an errno.
  std::int64_t size() const {
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0) return -errno;
    return st.st_size;
  }

 private:
  Descriptor fd_;
};

// A file cut shorter while it is read is read again this often at most.
constexpr int kShrinkingReads = 3;

}  // namespace

RecordRead read_record(Mailer mailer, std::span<const std::string> files, const SessionQuery& query,
                       const Clock& clock) {
  RecordRead result;
  std::vector<RecordFile> open(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    result.fault = open[i].open(files[i], result.error);
    if (result.fault == RecordFault::kOpen && result.error == ENOENT && i > 0) {
      result.fault = RecordFault::kNone;
      result.error = 0;
      continue;
    }
    if (result.fault != RecordFault::kNone) {
      result.file = i;
      return result;
    }
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!open[i].is_open()) continue;
    const RecordFile& file = open[i];
    const ReadAt read_at = [&file](std::uint64_t offset, std::span<char> into) {
      return file.read_at(offset, into);
    };
    result.file = i;
    ++result.files_read;
    LogScan scan;
    for (int attempt = 0; attempt < kShrinkingReads; ++attempt) {
      const std::int64_t size = file.size();
      if (size < 0) {
        result.fault = RecordFault::kOpen;
        result.error = static_cast<int>(-size);
        return result;
      }
      if (i == 0) result.newest_size = static_cast<std::uint64_t>(size);
      scan = newest_session(mailer, static_cast<std::uint64_t>(size), read_at, query, clock);
      result.reads += scan.reads;
      result.bytes_read += scan.bytes_read;
      if (!scan.shrank) break;
    }
    if (scan.error != 0) {
      result.fault = RecordFault::kRead;
      result.error = scan.error;
      return result;
    }
    if (scan.shrank || scan.too_large) {
      result.fault = scan.shrank ? RecordFault::kShrank : RecordFault::kTooLarge;
      return result;
    }
    if (scan.when) {
      result.when = scan.when;
      result.line = std::move(scan.line);
      return result;
    }
  }
  return result;
}

}  // namespace mirzel
