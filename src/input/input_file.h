// The run's inputs, read line by line: the line reader of line_reader.h
// over the host's files, with the run's check before every block read and
// a failure report for whatever stops the reading.
#ifndef MIRZEL_INPUT_INPUT_FILE_H_
#define MIRZEL_INPUT_INPUT_FILE_H_

#include <string>
#include <string_view>
#include <utility>

#include "host/host.h"
#include "input/line_reader.h"
#include "state/failure_code.h"
#include "state/run_context.h"

namespace mirzel {

// The blocks of file `handle` as the run reads them. Every block read is a
// file operation of its own, which may wait (a FIFO whose writer is
// silent): the interrupt is looked for before it, again when a signal cut
// the read short, and once more when the read ends the data.
class RunBlocks final {
 public:
  RunBlocks(RunContext& ctx, Handle handle) : ctx_(ctx), handle_(handle) {}
  IoResult operator()(char* buffer, std::size_t max);

 private:
  RunContext& ctx_;
  const Handle handle_;
};

// An input open for line reading as file `number`, and what it is to the
// run, for the site of a failure.
struct InputFile {
  // Its reader starts with the line buffer the run keeps between inputs.
  InputFile(RunContext& ctx, int number, Handle handle, FileRole role, int network)
      : reader(std::move(ctx.line_room())),
        blocks(ctx, handle),
        source(blocks),
        number(number),
        role(role),
        network(network) {}
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  LineReader reader;
  RunBlocks blocks;
  const BlockSource source;  // of `blocks`
  const int number;
  const FileRole role;  // kConfig or kLog
  const int network;    // a log's network (from 0); -1 for MIRZEL.CFG
  int lines_read = 0;
};

// Opens an existing file for line reading as file `number`; `role` and
// `network` say what it is to the run. Stops the run when the path breaks
// the name rules or the open fails.
InputFile open_input(RunContext& ctx, const std::string& path, int number, Sharing sharing,
                     FileRole role, int network = -1);

// Stops the run for what ended a read of `in`.
[[noreturn]] void stop_reading(RunContext& ctx, const InputFile& in, const LineResult& result);

// Reads the next line of `in`, without its line end, as a view of the
// reader's line buffer: valid until the next read of the file or its
// close. Stops the run with "Input past end of file" when no data is left,
// "Out of string space" past 32,767 bytes.
inline std::string_view read_line(RunContext& ctx, InputFile& in) {
  const LineResult r = in.reader.read_line(in.source);
  if (r.status != LineStatus::kLine) [[unlikely]]
    stop_reading(ctx, in, r);
  ++in.lines_read;
  return r.text;
}

// Tells whether no byte of data is left in `in`; consumes nothing.
bool at_end(RunContext& ctx, InputFile& in);

// Releases the file; nothing is written. The line buffer goes back to the
// run for the next input.
void close_input(RunContext& ctx, InputFile& in);

}  // namespace mirzel

#endif  // MIRZEL_INPUT_INPUT_FILE_H_
