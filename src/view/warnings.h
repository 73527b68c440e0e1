// What the view tells of a place on the screen: a cell a form has no way
// to write as it shows, or a sequence of the input it had to end early.
#ifndef MIRZEL_VIEW_WARNINGS_H_
#define MIRZEL_VIEW_WARNINGS_H_

#include <cstdint>
#include <string_view>

namespace mirzel {

class Warnings {
 public:
  virtual ~Warnings() = default;
  // Row and column count from 1; `what` says what was done there instead,
  // and why.
  virtual void cannot_say(std::uint64_t row, int column, std::string_view what) = 0;
};

}  // namespace mirzel

#endif  // MIRZEL_VIEW_WARNINGS_H_
