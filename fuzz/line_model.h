// A second, plain statement of the DOS line rules for the fuzz targets to
// hold the reader to: the whole data at once, no blocks, no take-back.
#ifndef MIRZEL_FUZZ_LINE_MODEL_H_
#define MIRZEL_FUZZ_LINE_MODEL_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace mirzel::fuzz {

class LineModel {
 public:
  // The data ends at the first 0x1A or at the physical end.
  explicit LineModel(const std::string& bytes) : data_(bytes.substr(0, bytes.find('\x1a'))) {}

  bool at_end() const { return pos_ == data_.size(); }

  // The next line, or nothing when no data is left. NUL bytes are dropped;
  // a CR ends the line unless the byte kept last was a LF; a LF right
  // after the ending CR goes with it.
  std::optional<std::string> next_line() {
    if (at_end()) return std::nullopt;
    std::string line;
    char kept_last = 0;  // the last byte that went into the line, NUL resets it
    while (pos_ < data_.size()) {
      const char c = data_[pos_++];
      if (c == '\0') {
        kept_last = 0;
        continue;
      }
      if (c == '\r' && kept_last != '\n') {
        if (pos_ < data_.size() && data_[pos_] == '\n') ++pos_;
        return line;
      }
      line.push_back(c);
      kept_last = c;
    }
    return line;
  }

  // Every line of the data, in order.
  std::vector<std::string> all_lines() {
    std::vector<std::string> lines;
    while (std::optional<std::string> l = next_line()) lines.push_back(*l);
    return lines;
  }

 private:
  std::string data_;
  std::size_t pos_ = 0;
};

}  // namespace mirzel::fuzz

#endif  // MIRZEL_FUZZ_LINE_MODEL_H_
