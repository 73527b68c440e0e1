// The DOS text line reader, beyond its inline empty-line case.
#include "input/line_reader.h"

namespace mirzel {
namespace {

constexpr char kNUL = '\0';
constexpr char kEndMark = '\x1a';

// The bytes a line's state machine has to look at one by one.
constexpr std::array<bool, 256> kOrdinary = [] {
  std::array<bool, 256> table{};
  table.fill(true);
  for (const char c : {'\r', '\n', kNUL, kEndMark}) table[static_cast<unsigned char>(c)] = false;
  return table;
}();

bool is_ordinary(char c) { return kOrdinary[static_cast<unsigned char>(c)]; }

// A result that carries no line.
LineResult no_line(LineStatus status, int error = 0) { return {status, {}, error}; }

}  // namespace

bool LineReader::fill(const BlockSource& source) {
  const IoResult r = source.read_block(buffer_.data(), kBlockSize);
  if (r.error != 0) {
    error_ = r.error;
    return false;
  }
  if (r.count == 0) {
    data_left_ = false;
    return false;
  }
  count_ = r.count;
  position_ = 0;
  return true;
}

int LineReader::peek(const BlockSource& source) {
  if (!data_left_) return kEnd;
  if (position_ == count_ && !fill(source)) return data_left_ ? kFailure : kEnd;
  const char byte = buffer_[position_];
  // The end mark ends the data and stays unread; nothing after it is ever
  // read.
  if (byte == kEndMark) {
    data_left_ = false;
    return kEnd;
  }
  return static_cast<unsigned char>(byte);
}

LineResult LineReader::look_ahead(const BlockSource& source) {
  switch (peek(source)) {
    case kEnd: return no_line(LineStatus::kEnd);
    case kFailure: return no_line(LineStatus::kFailed, error_);
    default: return {};
  }
}

LineResult LineReader::read_line_slow(const BlockSource& source) {
  line_.clear();
  int byte = peek(source);
  if (byte == kEnd) return no_line(LineStatus::kEnd);

  // Appends what fits a line; false when the line would grow too long.
  auto append = [this](const char* bytes, std::size_t n) {
    if (n > kMaxText - line_.size()) return false;
    // A long line gets all the room a line can need at once, instead of
    // being copied each time it doubles; a short one stays small.
    if (line_.size() + n > line_.capacity() && line_.size() + n > kBlockSize) {
      line_.reserve(kMaxText);
    }
    line_.append(bytes, n);
    return true;
  };
  bool after_lf = false;
  for (; byte >= 0; byte = peek(source)) {
    if (!after_lf && is_ordinary(static_cast<char>(byte))) {
      // A run of ordinary bytes goes in at once, up to the end of the block.
      const char* const start = buffer_.data() + position_;
      const char* const stop = buffer_.data() + count_;
      const char* p = start;
      while (p < stop && is_ordinary(*p)) ++p;
      const auto n = static_cast<std::size_t>(p - start);
      if (!append(start, n)) return no_line(LineStatus::kTooLong);
      position_ += n;
      continue;
    }
    const char c = static_cast<char>(byte);
    ++position_;
    if (c == kNUL) {
      after_lf = false;
    } else if (c == kCR && !after_lf) {
      // The line ends here; a LF right after belongs to this line end.
      const int next = peek(source);
      if (next == kFailure) break;
      if (next == kLF) ++position_;
      return {LineStatus::kLine, line_};
    } else {
      // A LF stays in the line, and so does a CR right after one.
      if (!append(&c, 1)) return no_line(LineStatus::kTooLong);
      after_lf = (c == kLF);
    }
  }
  if (data_left_) return no_line(LineStatus::kFailed, error_);
  return {LineStatus::kLine, line_};
}

}  // namespace mirzel
