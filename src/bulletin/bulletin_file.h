// Bulletin files: created or replaced, written line by line through the
// file's own buffer, written out when the buffer fills and at close.
#ifndef MIRZEL_BULLETIN_BULLETIN_FILE_H_
#define MIRZEL_BULLETIN_BULLETIN_FILE_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace mirzel {

struct RunState;

inline constexpr std::size_t kOutputBuffer = 4096;

// Creates or replaces `path` for writing only, as file `number`.
void open_output(RunState& state, const std::string& path, int number);

// Appends the bytes and CR LF.
void write_line(RunState& state, int number, std::string_view text);

// Writes out what the buffer holds and closes the file.
void close_output(RunState& state, int number);

// Writes out and closes without stopping the run; returns 0 or the errno
// met (ENOSPC for a short write). The file is closed either way.
int flush_and_close(RunState& state, int number);

}  // namespace mirzel

#endif  // MIRZEL_BULLETIN_BULLETIN_FILE_H_
