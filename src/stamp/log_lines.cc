// The backward reading of a log.
#include "stamp/log_lines.h"

#include <string.h>

#include <vector>

namespace mirzel {

void read_lines_backward(std::uint64_t size, const ReadAt& read_at, std::size_t longest,
                         const LineVisitor& visit, LogScan& scan, const ScanHorizon& far_enough) {
  std::vector<char> block(kLogBlockSize);
  // The bytes of the line being gathered, which runs on past the block
  // read last; `complete` once the LF that ends it was seen, and
  // `too_long` when it outgrew `longest`.
  std::string pending;
  bool complete = false;
  bool too_long = false;
  auto hand_on = [&](std::string_view line, std::uint64_t offset) {
    return complete && !too_long && line.size() <= longest && visit(line, offset);
  };

  std::uint64_t end = size;
  while (end > 0) {
    if (far_enough && far_enough(end)) return;
    const std::uint64_t start = end > kLogBlockSize ? end - kLogBlockSize : 0;
    const std::size_t want = static_cast<std::size_t>(end - start);
    std::size_t have = 0;
    while (have < want) {
      ++scan.reads;
      const std::int64_t n =
          read_at(start + have, std::span<char>(block.data() + have, want - have));
      if (n < 0) {
        scan.error = static_cast<int>(-n);
        return;
      }
      if (n == 0) {
        scan.shrank = true;
        return;
      }
      have += static_cast<std::size_t>(n);
      scan.bytes_read += static_cast<std::uint64_t>(n);
    }
    std::size_t stop = want;  // the bytes of the block not yet looked at
    for (;;) {
      const void* lf = stop == 0 ? nullptr : ::memrchr(block.data(), '\n', stop);
      if (lf == nullptr) {
        // The line goes on in the block before this one.
        if (pending.size() + stop > longest) {
          too_long = true;
          pending.clear();
        } else if (!too_long) {
          pending.insert(0, block.data(), stop);
        }
        break;
      }
      const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(lf) - block.data());
      const std::string_view piece(block.data() + at + 1, stop - at - 1);
      const std::uint64_t offset = start + at + 1;
      if (pending.empty() ? hand_on(piece, offset)
                          : hand_on(std::string(piece) + pending, offset)) {
        return;
      }
      pending.clear();
      complete = true;
      too_long = false;
      stop = at;
    }
    end = start;
  }
  // The first line of the log has no LF before it.
  hand_on(pending, 0);
}

LogScan newest_timed_line(std::uint64_t size, const ReadAt& read_at, std::size_t longest,
                          const SessionTime& time_of) {
  LogScan scan;
  read_lines_backward(
      size, read_at, longest,
      [&](std::string_view line, std::uint64_t) {
        const std::optional<LocalTime> when = time_of(line);
        if (!when) return false;
        scan.when = when;
        scan.line = std::string(line);
        return true;
      },
      scan);
  return scan;
}

}  // namespace mirzel
