// The plain line reader fed in blocks of changing sizes, held to LineModel.
// Input: one byte choosing look_ahead or read_line for each of eight
// operations in turn, three bytes of block sizes, then the file.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "input/line_reader.h"
#include "line_model.h"
#include "require.h"

const char mirzel::fuzz::kHeldTo[] = "line reader differs from the model";

namespace {

using mirzel::LineStatus;
using mirzel::fuzz::require;

// The file's bytes, each block as large as the next size asked for.
class Blocks final {
 public:
  explicit Blocks(const std::string& bytes) : bytes_(bytes) {}
  mirzel::IoResult operator()(char* buffer, std::size_t max) {
    ++reads;
    const std::size_t n = std::min({max, limit, bytes_.size() - at_});
    std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    return {0, n};
  }
  std::size_t limit = mirzel::kBlockSize;
  std::size_t reads = 0;

 private:
  const std::string& bytes_;
  std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::uint8_t ops = data[0];
  const std::string bytes(reinterpret_cast<const char*>(data) + 4, size - 4);

  Blocks blocks(bytes);
  const mirzel::BlockSource source(blocks);
  mirzel::LineReader reader;
  mirzel::fuzz::LineModel model(bytes);
  bool stopped = false;
  // At most seven end tests in a row, so every eighth operation reads.
  for (std::size_t i = 0; !stopped && i <= 8 * (bytes.size() + 2); ++i) {
    // Blocks of 1 to 511 bytes, or whole blocks of 512.
    const std::uint8_t b = data[1 + i % 3];
    blocks.limit = b == 255 ? mirzel::kBlockSize : 1 + 2u * b;
    if (i % 8 != 7 && (ops & (1u << (i % 8)))) {
      const LineStatus ahead = reader.look_ahead(source).status;
      require(ahead == (model.at_end() ? LineStatus::kEnd : LineStatus::kLine), "look_ahead");
      continue;
    }
    const std::optional<std::string> want = model.next_line();
    const mirzel::LineResult got = reader.read_line(source);
    if (!want) {
      require(got.status == LineStatus::kEnd, "a line past the end");
      stopped = true;
    } else if (want->size() > mirzel::kMaxText) {
      require(got.status == LineStatus::kTooLong, "a line longer than the longest text");
      stopped = true;
    } else {
      require(got.status == LineStatus::kLine && got.text == *want, "line bytes");
    }
  }
  require(stopped, "more lines than bytes");
  // Reads are blocks, never more than one past the data in use.
  require(blocks.reads <= bytes.size() + 2, "reads per byte");
  return 0;
}
