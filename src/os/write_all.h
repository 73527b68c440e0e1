// Writing a run of bytes to a descriptor whole, however the kernel splits
// it.
#ifndef MIRZEL_OS_WRITE_ALL_H_
#define MIRZEL_OS_WRITE_ALL_H_

#include <cstddef>
#include <string_view>

namespace mirzel {

struct Written {
  int error = 0;          // 0 when every byte was taken, else the errno met
  std::size_t taken = 0;  // bytes the file took
};

// Asks whether a signal has come that should end the write; it must be
// safe to call after any signal (it reads a flag a handler sets).
using StopAsked = bool (*)();

// Writes `bytes` to `fd` until all are taken or the file refuses them (its
// errno). A write that takes nothing and reports nothing ends it with a
// short count and error 0. A signal's EINTR restarts the write, unless
// `stop` is given and asks to stop; then the write ends with EINTR, and so
// does a write cut short after part of it was taken, so that a signal
// ends the write however far it got.
Written write_all(int fd, std::string_view bytes, StopAsked stop = nullptr) noexcept;

}  // namespace mirzel

#endif  // MIRZEL_OS_WRITE_ALL_H_
