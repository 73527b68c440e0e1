// Reading a board's inputs for the check's own looks.
#include "check/board_reading.h"

#include <new>

#include "check/check_host.h"
#include "failure/run_end.h"
#include "files/file_table.h"
#include "input/input_file.h"
#include "state/memory_reserve.h"
#include "state/run_context.h"

namespace mirzel {

void read_lines(BoardFiles& files, const std::string& path,
                const std::function<bool(std::string_view)>& take) {
  CheckHost host(files, RunLimits{});
  RunContext state(host);
  constexpr int kFile = 1;
  try {
    open_input(state, path, kFile, Sharing::kDenyNone, FileRole::kLog);
    while (!at_end(state, kFile)) {
      if (!take(read_line(state, kFile))) break;
    }
  } catch (const RunStop&) {
    // What the run meets here is the run's account to tell.
  }
  state.files.close_all();
  if (host.out_of_memory()) {
    release_memory_reserve();
    throw std::bad_alloc();
  }
}

std::string first_bytes(BoardFiles& files, const std::string& path, std::size_t max) {
  std::string bytes;
  const ReadLook look = files.look_read(path);
  if (look.error != 0 || look.kind == FileKind::kFifo) return bytes;
  const OpenResult r = files.open_read(path);
  if (r.error != 0) return bytes;
  char block[kBlockSize];
  try {
    while (bytes.size() < max) {
      const IoResult got = files.read_block(r.handle, block, kBlockSize);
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
  if (a.error != 0 || b.error != 0 || a.exists != b.exists) return false;
  if (a.exists)
    return a.identity.device == b.identity.device && a.identity.inode == b.identity.inode;
  return a.directory.device == b.directory.device && a.directory.inode == b.directory.inode &&
         a.name == b.name;
}

}  // namespace mirzel
