// MIRZEL.CFG read for --board with Linux system calls.
#include "stamp/board_config.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "input/config_layout.h"
#include "input/line_reader.h"
#include "os/descriptor.h"

namespace mirzel {
namespace {

class FileBlocks final {
 public:
  explicit FileBlocks(int fd) : fd_(fd) {}
  IoResult operator()(char* buffer, std::size_t max) {
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, max);
      if (n >= 0) return {0, static_cast<std::size_t>(n)};
      if (errno != EINTR) return {errno, 0};
    }
  }

 private:
  const int fd_;
};

}  // namespace

BoardConfig read_board_config(const std::string& path) {
  BoardConfig c;
  const Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat st {};
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0) {
    c.error = errno;
    return c;
  }
  if (!S_ISREG(st.st_mode)) {
    c.error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return c;
  }
  FileBlocks blocks(fd.get());
  const BlockSource source(blocks);
  LineReader reader;
  std::vector<std::string> lines;
  while (lines.size() < static_cast<std::size_t>(kHeaderLines + kRecordLines * kNetSlots)) {
    const LineResult line = reader.read_line(source);
    if (line.status == LineStatus::kFailed) c.error = line.error;
    if (line.status != LineStatus::kLine) break;
    lines.emplace_back(line.text);
  }
  for (int k = 0; k < kNetSlots; ++k) {
    const auto kind = static_cast<std::size_t>(line_of(k, RecordField::kLogKind));
    if (kind > lines.size()) break;
    c.networks.push_back({lines[line_of(k, RecordField::kLogPath) - 1], lines[kind - 1]});
  }
  return c;
}

int enter_board(const std::string& dir) { return ::chdir(dir.c_str()) == 0 ? 0 : errno; }

}  // namespace mirzel
