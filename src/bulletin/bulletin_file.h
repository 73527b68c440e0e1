// Bulletin files: created or replaced, written line by line through the
// file table's output buffer, written out when it fills and at close.
#ifndef MIRZEL_BULLETIN_BULLETIN_FILE_H_
#define MIRZEL_BULLETIN_BULLETIN_FILE_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace mirzel {

struct NetTable;
class RunContext;

// Creates or replaces `path` for writing only, as file `number`. A path
// that names MIRZEL.CFG or the log of any entry of `table`, as they stand
// at this open, is refused before a byte of it is cut: the file is closed
// untouched and the run stops with "Path/File access error".
void open_output(RunContext& ctx, const std::string& path, int number, const NetTable& table);

// Appends `indent` SPACE bytes, the bytes and CR LF. A failed write stops
// the run; the file then holds what the disk took.
void write_line(RunContext& ctx, int number, std::string_view text, std::size_t indent = 0);

// Writes out what the buffer holds and closes the file; a failure stops
// the run with the file closed.
void close_output(RunContext& ctx, int number);

}  // namespace mirzel

#endif  // MIRZEL_BULLETIN_BULLETIN_FILE_H_
