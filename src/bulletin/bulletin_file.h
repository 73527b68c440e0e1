// Bulletin files: created or replaced, written line by line through the
// file table's output buffer, written out when it fills and at close.
#ifndef MIRZEL_BULLETIN_BULLETIN_FILE_H_
#define MIRZEL_BULLETIN_BULLETIN_FILE_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace mirzel {

struct RunState;

// Creates or replaces `path` for writing only, as file `number`.
void open_output(RunState& state, const std::string& path, int number);

// Appends `indent` SPACE bytes, the bytes and CR LF. A failed write stops
// the run; the file then holds what the disk took.
void write_line(RunState& state, int number, std::string_view text, std::size_t indent = 0);

// Writes out what the buffer holds and closes the file; a failure stops
// the run with the file closed.
void close_output(RunState& state, int number);

}  // namespace mirzel

#endif  // MIRZEL_BULLETIN_BULLETIN_FILE_H_
