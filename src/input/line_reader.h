// Reading DOS text line by line from any source of blocks: CR LF or a lone
// CR ends a line, a lone LF does not, NUL bytes are dropped, 0x1A ends the
// data. The reader needs no run: it returns each line with its status, and
// the caller decides what a status means (the run's wrapper in
// input_file.h stops the run; mirzel-check just stops looking).
#ifndef MIRZEL_INPUT_LINE_READER_H_
#define MIRZEL_INPUT_LINE_READER_H_

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "host/host.h"

namespace mirzel {

// The longest text a line may be: 32,767 bytes.
inline constexpr std::size_t kMaxText = 32767;
// A reader asks its source for blocks of this size.
inline constexpr std::size_t kBlockSize = 512;

// Where a reader's bytes come from: a reference to the caller's `read`,
// called as read(buffer, max) for each block, which puts at most `max`
// bytes into `buffer`. Count 0 with no error is the end of the data; an
// error ends the reading. A plain reference rather than a virtual
// interface: UBSan's check of a virtual call needs two free descriptors
// the first time, and a run may read when it holds every one it may.
class BlockSource final {
 public:
  template <typename Read>
  explicit BlockSource(Read& read)
      : read_(&read), call_([](void* r, char* buffer, std::size_t max) {
          return (*static_cast<Read*>(r))(buffer, max);
        }) {}

  IoResult read_block(char* buffer, std::size_t max) const { return call_(read_, buffer, max); }

 private:
  void* read_;
  IoResult (*call_)(void*, char*, std::size_t);
};

enum class LineStatus {
  kLine,     // a line was read
  kEnd,      // no data is left: there is no line to read
  kTooLong,  // the line is longer than kMaxText
  kFailed,   // the source failed with `error`
};

struct LineResult {
  LineStatus status = LineStatus::kLine;
  // With kLine: the line without its line end, a view of the reader's
  // line buffer, valid until the reader's next call.
  std::string_view text;
  int error = 0;  // with kFailed
};

class LineReader final {
 public:
  LineReader() = default;
  // A reader whose line buffer starts as `room`: its bytes are dropped,
  // its capacity kept.
  explicit LineReader(std::string room) : line_(std::move(room)) { line_.clear(); }
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The next line from `source`, which gives the blocks of one file in
  // turn. Once a call has met the end of the data, no block is asked for
  // again.
  LineResult read_line(const BlockSource& source) {
    // An empty line ended by CR LF, the most common line of a log, costs a
    // look at two bytes.
    if (data_left_ && count_ - position_ >= 2 && buffer_[position_] == kCR &&
        buffer_[position_ + 1] == kLF) {
      position_ += 2;
      return {};
    }
    return read_line_slow(source);
  }

  // kEnd when no byte of data is left, kLine when one is (nothing is
  // consumed), kFailed when the source failed looking.
  LineResult look_ahead(const BlockSource& source);

  // Gives the line buffer up, capacity and all, for another reader to
  // start with; the line last read is no longer valid.
  std::string give_up_room() { return std::move(line_); }

 private:
  static constexpr char kCR = '\r';
  static constexpr char kLF = '\n';
  static constexpr int kEnd = -1;
  static constexpr int kFailure = -2;

  // Everything but an empty CR LF line.
  LineResult read_line_slow(const BlockSource& source);
  // The next byte (0 to 255) without taking it, kEnd once the data is
  // over, kFailure when the source failed (its errno in error_).
  int peek(const BlockSource& source);
  bool fill(const BlockSource& source);

  // Its bytes count up to count_ only; nothing reads the rest.
  std::array<char, kBlockSize> buffer_;
  std::size_t count_ = 0;     // valid bytes in buffer_
  std::size_t position_ = 0;  // next byte to take
  bool data_left_ = true;     // cleared for good once the end is reached
  int error_ = 0;             // what the source failed with
  std::string line_;          // the line being gathered
};

}  // namespace mirzel

#endif  // MIRZEL_INPUT_LINE_READER_H_
