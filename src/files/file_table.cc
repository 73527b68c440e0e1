// Files 1 and 2: taking handles, buffering bulletin bytes, closing.
#include "files/file_table.h"

#include <errno.h>

#include <algorithm>
#include <cstring>

namespace mirzel {

void FileTable::open_reading(int number, Handle handle) {
  Slot& s = slot(number);
  s.state = SlotState::kReading;
  s.handle = handle;
  // A fresh reading state; the line buffer keeps what it has grown to.
  s.input.count = 0;
  s.input.position = 0;
  s.input.data_left = true;
  s.input.line.clear();
}

void FileTable::open_writing(int number, Handle handle) {
  Slot& s = slot(number);
  s.state = SlotState::kWriting;
  s.handle = handle;
  s.pending = 0;
}

int FileTable::write(int number, std::string_view bytes) {
  Slot& s = slot(number);
  while (!bytes.empty()) {
    const std::size_t n = std::min(bytes.size(), kOutputBuffer - s.pending);
    std::memcpy(s.output.data() + s.pending, bytes.data(), n);
    s.pending += n;
    bytes.remove_prefix(n);
    // A full buffer goes out at once; the rest waits for the next bytes.
    if (s.pending == kOutputBuffer) {
      if (const int error = write_out(s); error != 0) return error;
    }
  }
  return 0;
}

int FileTable::write_repeated(int number, char byte, std::size_t n) {
  Slot& s = slot(number);
  while (n != 0) {
    const std::size_t k = std::min(n, kOutputBuffer - s.pending);
    std::memset(s.output.data() + s.pending, byte, k);
    s.pending += k;
    n -= k;
    if (s.pending == kOutputBuffer) {
      if (const int error = write_out(s); error != 0) return error;
    }
  }
  return 0;
}

int FileTable::write_out(Slot& s) noexcept {
  if (s.pending == 0) return 0;
  const IoResult r = host_.write(s.handle, s.output.data(), s.pending);
  int error = r.error;
  if (error == 0 && r.count < s.pending) error = ENOSPC;
  if (error != 0) {
    // What the disk took stays; the file is closed at once, so nothing
    // more is ever written to it.
    release(s);
    return error;
  }
  s.pending = 0;
  return 0;
}

void FileTable::release(Slot& s) noexcept {
  s.pending = 0;
  s.state = SlotState::kClosed;
  const Handle handle = s.handle;
  s.handle = -1;
  host_.close(handle);
}

SlotClose FileTable::close(int number) noexcept {
  Slot& s = slot(number);
  SlotClose result{s.state, 0};
  if (s.state == SlotState::kClosed) return result;
  if (s.state == SlotState::kWriting) {
    result.error = write_out(s);
    if (result.error != 0) return result;  // write_out closed it
  }
  s.state = SlotState::kClosed;
  s.pending = 0;
  const Handle handle = s.handle;
  s.handle = -1;
  result.error = host_.close(handle);
  return result;
}

std::array<SlotClose, kFileNumbers> FileTable::close_all() noexcept {
  std::array<SlotClose, kFileNumbers> results{};
  for (int number = 1; number <= kFileNumbers; ++number) results[number - 1] = close(number);
  return results;
}

}  // namespace mirzel
