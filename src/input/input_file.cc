// The DOS text line reader.
#include "input/input_file.h"

#include <errno.h>

#include "failure/errno_map.h"
#include "failure/run_end.h"
#include "files/file_table.h"
#include "host/path_name.h"
#include "run/run_state.h"

namespace mirzel {
namespace {

constexpr int kEnd = -1;
constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr char kNUL = '\0';
constexpr unsigned char kEndMark = 0x1A;

// The one source of bytes: a byte 0 to 255, or kEnd once the data is over.
int take_byte(RunState& state, InputFile& in, Handle handle) {
  if (!in.data_left) return kEnd;
  if (in.position == in.count) {
    // Every block read is a file operation of its own, which may wait (a
    // FIFO whose writer is silent): the interrupt is looked for before it,
    // and again when a signal cut the read short.
    IoResult r;
    do {
      check_break(state);
      r = state.host.read_block(handle, in.buffer.data(), kBlockSize);
    } while (r.error == EINTR);
    if (r.error != 0) fatal_stop(state, failure_for_errno(FileOp::kRead, r.error));
    if (r.count == 0) {
      // A FIFO's writer that closes while the read waits ends the read
      // with no data even when a signal came first: the interrupt then
      // wins over the end of the data it would otherwise be.
      check_break(state);
      in.data_left = false;
      return kEnd;
    }
    in.count = r.count;
    in.position = 0;
  }
  const unsigned char byte = static_cast<unsigned char>(in.buffer[in.position++]);
  if (byte == kEndMark) {
    // The mark stays unread; nothing after it is ever read.
    --in.position;
    in.data_left = false;
    return kEnd;
  }
  return byte;
}

void take_back(InputFile& in) { --in.position; }

void append(RunState& state, std::string& line, char byte) {
  if (line.size() == kMaxText) fatal_stop(state, FailureCode::kOutOfStringSpace);
  line.push_back(byte);
}

}  // namespace

void open_input(RunState& state, const std::string& path, int number, Sharing sharing) {
  const PathVerdict verdict = check_path(path);
  if (verdict != PathVerdict::kOk) fatal_stop(state, failure_for_path(verdict));
  OpenResult r;
  for (;;) {
    r = state.host.open_read(path, sharing);
    if (r.error != EINTR) break;
    // A signal ended an open that waited (a FIFO with no writer).
    check_break(state);
  }
  if (r.error != 0) fatal_stop(state, failure_for_errno(FileOp::kOpenRead, r.error));
  state.files.open_reading(number, r.handle);
}

std::string read_line(RunState& state, int number) {
  InputFile& in = state.files.input(number);
  const Handle handle = state.files.handle(number);
  int byte = take_byte(state, in, handle);
  if (byte == kEnd) fatal_stop(state, FailureCode::kInputPastEnd);

  std::string line;
  bool after_lf = false;
  for (; byte != kEnd; byte = take_byte(state, in, handle)) {
    const char c = static_cast<char>(byte);
    if (c == kNUL) {
      after_lf = false;
    } else if (c == kCR && !after_lf) {
      // The line ends here; a LF right after belongs to this line end.
      const int next = take_byte(state, in, handle);
      if (next != kEnd && static_cast<char>(next) != kLF) take_back(in);
      return line;
    } else {
      append(state, line, c);
      after_lf = (c == kLF);
    }
  }
  return line;
}

bool at_end(RunState& state, int number) {
  InputFile& in = state.files.input(number);
  if (take_byte(state, in, state.files.handle(number)) == kEnd) return true;
  take_back(in);
  return false;
}

void close_input(RunState& state, int number) {
  // Nothing is written to an input, so what its close reports does not
  // matter to the run.
  state.files.close(number);
}

}  // namespace mirzel
