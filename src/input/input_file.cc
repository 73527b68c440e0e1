// The DOS text line reader.
#include "input/input_file.h"

#include <errno.h>

#include <array>

#include "failure/errno_map.h"
#include "failure/run_end.h"
#include "files/file_table.h"
#include "host/path_name.h"
#include "state/run_context.h"

namespace mirzel {
namespace {

constexpr int kEnd = -1;
constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr char kNUL = '\0';
constexpr char kEndMark = '\x1a';

// Makes the next byte of data stand at in.position, reading the next block
// when the buffer is used up. False once the data is over.
bool fill(RunContext& ctx, int number, InputFile& in, Handle handle) {
  if (!in.data_left) return false;
  if (in.position < in.count) return true;
  // Every block read is a file operation of its own, which may wait (a
  // FIFO whose writer is silent): the interrupt is looked for before it,
  // and again when a signal cut the read short.
  IoResult r;
  do {
    check_break(ctx);
    r = ctx.host.read_block(handle, in.buffer.data(), kBlockSize);
  } while (r.error == EINTR);
  if (r.error != 0) {
    fatal_stop_on_file(ctx, failure_for_errno(FileOp::kRead, r.error), number, FileOp::kRead,
                       r.error);
  }
  if (r.count == 0) {
    // A FIFO's writer that closes while the read waits ends the read
    // with no data even when a signal came first: the interrupt then
    // wins over the end of the data it would otherwise be.
    check_break(ctx);
    in.data_left = false;
    return false;
  }
  in.count = r.count;
  in.position = 0;
  return true;
}

// The next byte (0 to 255) without taking it, or kEnd once the data is
// over. The end mark 0x1A ends the data and stays unread; nothing after it
// is ever read.
int peek(RunContext& ctx, int number, InputFile& in, Handle handle) {
  if (!fill(ctx, number, in, handle)) return kEnd;
  const char byte = in.buffer[in.position];
  if (byte == kEndMark) {
    in.data_left = false;
    return kEnd;
  }
  return static_cast<unsigned char>(byte);
}

// The bytes a line's state machine has to look at one by one.
constexpr std::array<bool, 256> kOrdinary = [] {
  std::array<bool, 256> table{};
  table.fill(true);
  for (const char c : {kCR, kLF, kNUL, kEndMark}) table[static_cast<unsigned char>(c)] = false;
  return table;
}();

bool is_ordinary(char c) { return kOrdinary[static_cast<unsigned char>(c)]; }

void append(RunContext& ctx, int number, std::string& line, const char* bytes, std::size_t n) {
  if (n > kMaxText - line.size()) {
    fatal_stop_on_file(ctx, FailureCode::kOutOfStringSpace, number, FileOp::kRead, 0);
  }
  // A long line gets all the room a line can need at once, instead of
  // being copied each time it doubles; a short one stays small.
  if (line.size() + n > line.capacity() && line.size() + n > kBlockSize) line.reserve(kMaxText);
  line.append(bytes, n);
}

}  // namespace

void open_input(RunContext& ctx, const std::string& path, int number, Sharing sharing,
                FileRole role) {
  const PathCheck check = check_path_rules(path);
  if (check.verdict != PathVerdict::kOk) {
    fatal_stop(ctx, failure_for_path(check.verdict), {role, FileOp::kOpenRead, path, 0, check});
  }
  OpenResult r;
  for (;;) {
    r = ctx.host.open_read(path, sharing);
    if (r.error != EINTR) break;
    // A signal ended an open that waited (a FIFO with no writer).
    check_break(ctx);
  }
  if (r.error != 0) {
    fatal_stop(ctx, failure_for_errno(FileOp::kOpenRead, r.error),
               {role, FileOp::kOpenRead, path, r.error});
  }
  ctx.files.open_reading(number, r.handle, path);
}

namespace {

// Everything but an empty CR LF line; apart, so that the common case pays
// for none of its set-up.
[[gnu::noinline]] std::string_view read_line_slow(RunContext& ctx, int number, InputFile& in,
                                                  Handle handle) {
  std::string& line = in.line;
  line.clear();
  int byte = peek(ctx, number, in, handle);
  if (byte == kEnd) fatal_stop_on_file(ctx, FailureCode::kInputPastEnd, number, FileOp::kRead, 0);

  bool after_lf = false;
  for (; byte != kEnd; byte = peek(ctx, number, in, handle)) {
    if (!after_lf && is_ordinary(static_cast<char>(byte))) {
      // A run of ordinary bytes goes in at once, up to the end of the block.
      const char* const start = in.buffer.data() + in.position;
      const char* const stop = in.buffer.data() + in.count;
      const char* p = start;
      while (p < stop && is_ordinary(*p)) ++p;
      append(ctx, number, line, start, static_cast<std::size_t>(p - start));
      in.position += static_cast<std::size_t>(p - start);
      continue;
    }
    const char c = static_cast<char>(byte);
    ++in.position;
    if (c == kNUL) {
      after_lf = false;
    } else if (c == kCR && !after_lf) {
      // The line ends here; a LF right after belongs to this line end.
      if (peek(ctx, number, in, handle) == kLF) ++in.position;
      return line;
    } else {
      // A LF stays in the line, and so does a CR right after one.
      append(ctx, number, line, &c, 1);
      after_lf = (c == kLF);
    }
  }
  return line;
}

}  // namespace

std::string_view read_line(RunContext& ctx, int number) {
  InputFile& in = ctx.files.input(number);
  // An empty line ended by CR LF, the most common line of a log, costs a
  // look at two bytes.
  if (in.data_left && in.count - in.position >= 2 && in.buffer[in.position] == kCR &&
      in.buffer[in.position + 1] == kLF) {
    in.position += 2;
    return {};
  }
  return read_line_slow(ctx, number, in, ctx.files.handle(number));
}

bool at_end(RunContext& ctx, int number) {
  return peek(ctx, number, ctx.files.input(number), ctx.files.handle(number)) == kEnd;
}

void close_input(RunContext& ctx, int number) {
  // Nothing is written to an input, so what its close reports does not
  // matter to the run.
  ctx.files.close(number);
}

}  // namespace mirzel
