// MIRZEL.CFG read for --board with Linux system calls.
#include "stamp/board_config.h"

#include <errno.h>
#include <unistd.h>

#include "input/config_layout.h"
#include "input/line_reader.h"
#include "os/regular_file.h"

namespace mirzel {
namespace {

// Feeds the bytes of an open file to the line reader and picks each network's log path and kind
// out of the lines by their position. read_board_config opens the file, wraps its descriptor in a
// FileBlocks and gathers lines until it has as many as the records can fill. The descriptor is
// only borrowed, so the opened file must outlive the reader.
class FileBlocks final {
 public:
  explicit FileBlocks(int fd) : fd_(fd) {}
  IoResult operator()(char* buffer, std::size_t max) {
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, max);
      if (n >= 0) return {0, static_cast<std::size_t>(n)};
      // A read broken off by a signal is tried again; any other errno ends the reading.
      if (errno != EINTR) return {errno, 0};
    }
  }

 private:
  const int fd_;
};

}  // namespace

BoardConfig read_board_config(const std::string& path) {
  BoardConfig c;
  const RegularFile file = open_regular(path.c_str());
  if (file.error != 0) {
    c.error = file.error;
    return c;
  }
  FileBlocks blocks(file.fd.get());
  const BlockSource source(blocks);
  LineReader reader;
  std::vector<std::string> lines;
  while (lines.size() < static_cast<std::size_t>(kHeaderLines + kRecordLines * kNetSlots)) {
    const LineResult line = reader.read_line(source);
    // The lines read before a failure are kept and still turned into records, so a caller must
    // look at `error` before it uses `networks`.
    if (line.status == LineStatus::kFailed) c.error = line.error;
    if (line.status != LineStatus::kLine) break;
    lines.emplace_back(line.text);
  }
  for (int k = 0; k < kNetSlots; ++k) {
    // line_of counts lines from 1, hence the - 1 below. A record whose kind lies past the last
    // line read ends the list.
    const auto kind = static_cast<std::size_t>(line_of(k, RecordField::kLogKind));
    if (kind > lines.size()) break;
    c.networks.push_back({lines[line_of(k, RecordField::kLogPath) - 1], lines[kind - 1]});
  }
  return c;
}

int enter_board(const std::string& dir) { return ::chdir(dir.c_str()) == 0 ? 0 : errno; }

}  // namespace mirzel
