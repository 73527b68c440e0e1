// Reading DOS text files line by line: CR LF or a lone CR ends a line, a
// lone LF does not, NUL bytes are dropped, 0x1A ends the data.
#ifndef MIRZEL_INPUT_INPUT_FILE_H_
#define MIRZEL_INPUT_INPUT_FILE_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "host/host.h"
#include "state/run_account.h"

namespace mirzel {

struct RunContext;

// The longest text a line may be.
inline constexpr std::size_t kMaxText = 32767;

// Opens an existing file for reading as file `number`; `role` says what
// it is to the run's account. Stops the run when the path breaks the name
// rules or the open fails.
void open_input(RunContext& ctx, const std::string& path, int number, Sharing sharing,
                FileRole role);

// The next line, without its line end, as a view of the file's line
// buffer: valid until the next read of the file or its close. Stops the
// run with "Input past end of file" when no data is left, "Out of string
// space" past 32,767 bytes.
std::string_view read_line(RunContext& ctx, int number);

// True when no byte of data is left; consumes nothing.
bool at_end(RunContext& ctx, int number);

// Releases file `number`; nothing is written.
void close_input(RunContext& ctx, int number);

}  // namespace mirzel

#endif  // MIRZEL_INPUT_INPUT_FILE_H_
