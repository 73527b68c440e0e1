// The plain line reader on its own: no host and no run, only a source of
// blocks, and a status for each line.
#include "input/line_reader.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace mirzel {
namespace {

// Gives `bytes` in blocks, failing the read numbered `fail_at` (from 1)
// with `error`.
class Blocks final {
 public:
  explicit Blocks(std::string bytes, int fail_at = 0, int error = 0)
      : bytes_(std::move(bytes)), fail_at_(fail_at), error_(error) {}
  IoResult operator()(char* buffer, std::size_t max) {
    if (++reads == fail_at_) return {error_, 0};
    const std::size_t n = std::min(max, bytes_.size() - at_);
    std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    return {0, n};
  }
  int reads = 0;

 private:
  const std::string bytes_;
  std::size_t at_ = 0;
  const int fail_at_;
  const int error_;
};

TEST(LineReader, TellsEachLineAndTheEndByStatus) {
  Blocks blocks("one\r\n\r\ntwo");
  const BlockSource source(blocks);
  LineReader reader;
  EXPECT_EQ(reader.look_ahead(source).status, LineStatus::kLine);
  LineResult r = reader.read_line(source);
  EXPECT_EQ(r.status, LineStatus::kLine);
  EXPECT_EQ(r.text, "one");
  EXPECT_EQ(reader.read_line(source).text, "");
  EXPECT_EQ(reader.read_line(source).text, "two");
  EXPECT_EQ(reader.look_ahead(source).status, LineStatus::kEnd);
  r = reader.read_line(source);
  EXPECT_EQ(r.status, LineStatus::kEnd);
  EXPECT_EQ(r.text, "");
  // The end found, the source is not asked again.
  const int reads = blocks.reads;
  EXPECT_EQ(reader.read_line(source).status, LineStatus::kEnd);
  EXPECT_EQ(blocks.reads, reads);
}

TEST(LineReader, ALineTooLongAndAFailedSourceStopTheReading) {
  Blocks too_long(std::string(kMaxText + 1, 'x') + "\r\n");
  LineReader a;
  EXPECT_EQ(a.read_line(BlockSource(too_long)).status, LineStatus::kTooLong);

  // The second block fails: the first line came whole from the first, the
  // second line meets the failure and gives no text.
  Blocks failing(std::string(500, 'f') + "\r\n" + std::string(600, 's') + "\r\n", 2, EIO);
  const BlockSource failing_source(failing);
  LineReader b;
  EXPECT_EQ(b.read_line(failing_source).text, std::string(500, 'f'));
  const LineResult r = b.read_line(failing_source);
  EXPECT_EQ(r.status, LineStatus::kFailed);
  EXPECT_EQ(r.error, EIO);
  EXPECT_EQ(r.text, "");

  // A look ahead that needs the failing block fails the same way.
  Blocks at_start("data", 1, ENXIO);
  LineReader c;
  const LineResult ahead = c.look_ahead(BlockSource(at_start));
  EXPECT_EQ(ahead.status, LineStatus::kFailed);
  EXPECT_EQ(ahead.error, ENXIO);
}

}  // namespace
}  // namespace mirzel
