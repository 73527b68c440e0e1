// Writing bulletin files through the file's own buffer.
#include "bulletin/bulletin_file.h"

#include <errno.h>

#include "failure/errno_map.h"
#include "failure/run_end.h"
#include "host/path_name.h"
#include "run/run_state.h"

namespace mirzel {
namespace {

// Writes `n` bytes; returns 0 or the errno met, ENOSPC for a short write.
int write_bytes(RunState& state, Handle handle, const char* data, std::size_t n) {
  const IoResult r = state.host.write(handle, data, n);
  if (r.error != 0) return r.error;
  return r.count < n ? ENOSPC : 0;
}

// Closes the file at once, with what the disk took, and stops the run.
[[noreturn]] void fail_write(RunState& state, int number, int error) {
  FileSlot& slot = state.files[number];
  slot.open = false;
  slot.pending.clear();
  state.host.close(slot.handle);
  fatal_stop(state, failure_for_errno(FileOp::kWrite, error));
}

}  // namespace

void open_output(RunState& state, const std::string& path, int number) {
  const PathVerdict verdict = check_path(path);
  if (verdict != PathVerdict::kOk) fatal_stop(state, failure_for_path(verdict));
  const OpenResult r = state.host.create_write(path);
  if (r.error != 0) fatal_stop(state, failure_for_errno(FileOp::kCreate, r.error));
  FileSlot& slot = state.files[number];
  slot.open = true;
  slot.writing = true;
  slot.handle = r.handle;
  slot.pending.clear();
  slot.pending.reserve(kOutputBuffer);
}

void write_line(RunState& state, int number, std::string_view text) {
  FileSlot& slot = state.files[number];
  slot.pending.append(text);
  slot.pending.append("\r\n");
  if (slot.pending.size() < kOutputBuffer) return;
  // Whole buffers go out as they fill; the rest waits for the next line.
  std::size_t done = 0;
  while (slot.pending.size() - done >= kOutputBuffer) {
    const int error = write_bytes(state, slot.handle, slot.pending.data() + done, kOutputBuffer);
    if (error != 0) fail_write(state, number, error);
    done += kOutputBuffer;
  }
  slot.pending.erase(0, done);
}

int flush_and_close(RunState& state, int number) {
  FileSlot& slot = state.files[number];
  int error = 0;
  if (!slot.pending.empty()) {
    error = write_bytes(state, slot.handle, slot.pending.data(), slot.pending.size());
  }
  slot.pending.clear();
  slot.open = false;
  const int close_error = state.host.close(slot.handle);
  slot.handle = -1;
  return error != 0 ? error : close_error;
}

void close_output(RunState& state, int number) {
  const int error = flush_and_close(state, number);
  if (error != 0) fatal_stop(state, failure_for_errno(FileOp::kWrite, error));
}

}  // namespace mirzel
