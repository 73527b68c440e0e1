// The check's own reads of a board's inputs, beside the run it plays: the
// lines of a file as a run's reader gives them, and a file's first bytes
// as they are. Both go through BoardFiles, so no FIFO is opened and no
// read waits longer than its bound.
#ifndef MIRZEL_CHECK_BOARD_READING_H_
#define MIRZEL_CHECK_BOARD_READING_H_

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "check/board_files.h"

namespace mirzel {

// Hands each line of `path`, read by the run's own reader, to `take`
// until it returns false or the data ends. Stops without a word at
// anything a run would fail or wait on; the run's account tells those.
void read_lines(BoardFiles& files, const std::string& path,
                const std::function<bool(std::string_view)>& take);

// The first `max` bytes of `path` (fewer when it is shorter or cannot be
// read).
std::string first_bytes(BoardFiles& files, const std::string& path, std::size_t max);

// True when the two opens for writing that `a` and `b` looked at would
// write one file: the same file, or the same new name in one directory.
bool same_target(const CreateLook& a, const CreateLook& b);

}  // namespace mirzel

#endif  // MIRZEL_CHECK_BOARD_READING_H_
