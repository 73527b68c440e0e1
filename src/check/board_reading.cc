// Reading a board's inputs for the check's own looks.
#include "check/board_reading.h"

#include <new>

#include "host/path_name.h"
#include "input/line_reader.h"
#include "os/file_identity.h"

namespace mirzel {
namespace {

// The blocks of a board file open for reading, each read bounded.
class BoardBlocks final {
 public:
  // Borrows both the files and the handle: whoever opened the handle closes it, after the last
  // read.
  BoardBlocks(BoardFiles& files, Handle handle) : files_(files), handle_(handle) {}
  IoResult operator()(char* buffer, std::size_t max) {
    return files_.read_block(handle_, buffer, max);
  }

 private:
  BoardFiles& files_;
  const Handle handle_;
};

// Opens `path` for reading as a run's open would, unless that open would
// fail or wait; -1 then.
Handle open_as_run(BoardFiles& files, const std::string& path) {
  if (check_path_rules(path).verdict != PathVerdict::kOk) return -1;
  const ReadLook look = files.look_read(path);
  // A FIFO is turned away on the look alone, since opening it could wait for a writer.
  if (look.error != 0 || look.kind == FileKind::kFifo) return -1;
  const OpenResult r = files.open_read(path);
  return r.error == 0 ? r.handle : -1;
}

}  // namespace

void read_lines(BoardFiles& files, const std::string& path,
                const std::function<bool(std::string_view)>& take) {
  const Handle handle = open_as_run(files, path);
  if (handle < 0) return;
  BoardBlocks blocks(files, handle);
  const BlockSource source(blocks);
  LineReader reader;
  try {
    for (;;) {
      const LineResult line = reader.read_line(source);
      // `take` sees complete line results only; an end, an error or a read that would wait leaves
      // the loop without calling it.
      if (line.status != LineStatus::kLine || !take(line.text)) break;
    }
  } catch (...) {
    // `take` is the caller's code and may throw anything, so every exception closes the handle
    // before passing on.
    files.close(handle);
    throw;
  }
  files.close(handle);
#include "os/file_identity.h"
}

std::string first_bytes(BoardFiles& files, const std::string& path, std::size_t max) {
  std::string bytes;
  const ReadLook look = files.look_read(path);
  if (look.error != 0 || look.kind == FileKind::kFifo) return bytes;
  const OpenResult r = files.open_read(path);
  if (r.error != 0) return bytes;
  char block[kBlockSize];
  try {
    // Whole blocks are read, so the last one may overshoot `max` and is trimmed after the loop:
    // with max 10 and a first read of 16 bytes, 16 are appended and 10 kept. A `max` of 0 reads
    // nothing.
    while (bytes.size() < max) {
      const IoResult got = files.read_block(r.handle, block, kBlockSize);
      // A read that fails or would wait ends the loop like the end of the file, keeping the bytes
      // gathered so far.
      if (got.error != 0 || got.count == 0) break;
      bytes.append(block, got.count);
    }
  } catch (const std::bad_alloc&) {
    files.close(r.handle);
    throw;
  }
  files.close(r.handle);
  if (bytes.size() > max) bytes.resize(max);
  return bytes;
}

bool same_target(const CreateLook& a, const CreateLook& b) {
  // Two failed looks are never the same target, even for one path, and an existing file never
  // matches a new one.
  if (a.error != 0 || b.error != 0 || a.exists != b.exists) return false;
  if (a.exists) return same_file(a.identity, b.identity);
  // Neither file exists yet, so there is no identity to compare; the directory's identity and the
  // exact bytes of the name stand in for it.
  return same_file(a.directory, b.directory) && a.name == b.name;
}

}  // namespace mirzel
