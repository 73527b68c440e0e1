// Files 1 and 2: taking handles, buffering bulletin bytes, closing.
#include "files/file_table.h"

#include <errno.h>

#include <algorithm>
#include <cstring>

namespace mirzel {

void FileTable::open_reading(int number, Handle handle, std::string_view name) {
  Slot& s = slot(number);
  s.state = SlotState::kReading;
  s.handle = handle;
  s.taken = 0;
  s.cut_short = false;
  // Taken last: should the name find no memory, the slot holds the handle
  // all the same, and the end of the run closes it.
  s.name.assign(name);
}

void FileTable::open_replacing(int number, Handle handle, std::string_view name) {
  open_writing(number, handle, name);
  slot(number).replacing = true;
  // Its name is taken now, so that keeping it at the close allocates
  // nothing.
  if (kept_count_ < kMaxKept) kept_[kept_count_].name.assign(name);
}

void FileTable::open_writing(int number, Handle handle, std::string_view name) {
  Slot& s = slot(number);
  s.replacing = false;
  s.state = SlotState::kWriting;
  s.handle = handle;
  s.pending = 0;
  s.taken = 0;
  s.cut_short = false;
  s.name.assign(name);
}

int FileTable::write(int number, std::string_view bytes) {
  Slot& s = slot(number);
  while (!bytes.empty()) {
    const std::size_t k = std::min(bytes.size(), kOutputBuffer - s.pending);
    std::memcpy(s.output.data() + s.pending, bytes.data(), k);
    s.pending += k;
    bytes.remove_prefix(k);
    // A full buffer goes out at once; the rest waits for the next bytes.
    if (s.pending == kOutputBuffer) {
      if (const int error = write_out(s); error != 0) return error;
    }
  }
  return 0;
}

int FileTable::write_out(Slot& s) noexcept {
  if (s.pending == 0) return 0;
  const IoResult r = host_.write(s.handle, s.output.data(), s.pending);
  s.taken += r.count;
  int error = r.error;
  if (error == 0 && r.count < s.pending) {
    error = ENOSPC;
    s.cut_short = true;
  }
  if (error != 0) {
    // What the disk took stays; the file is closed at once, so nothing
    // more is ever written to it.
    release(s);
    return error;
  }
  s.pending = 0;
  return 0;
}

int FileTable::release(Slot& s) noexcept {
  s.pending = 0;
  s.state = SlotState::kClosed;
  const Handle handle = s.handle;
  s.handle = -1;
  return host_.close(handle);
}

SlotClose FileTable::close(int number) noexcept {
  Slot& s = slot(number);
  SlotClose result{s.state, 0};
  if (s.state == SlotState::kClosed) return result;
  if (s.state == SlotState::kWriting) {
    result.error = write_out(s);
    if (result.error != 0) return result;  // write_out closed it
    if (s.replacing && kept_count_ < kMaxKept) {
      // Kept open for the end of the run; its name is there since the open.
      kept_[kept_count_++].handle = s.handle;
      s.handle = -1;
      s.state = SlotState::kClosed;
      return result;
    }
  }
  result.error = release(s);
  return result;
}

PlaceResult FileTable::place_kept() noexcept {
  std::array<Handle, kMaxKept> handles{};
  for (std::size_t k = 0; k < kept_count_; ++k) handles[k] = kept_[k].handle;
  const PlaceResult result = host_.put_in_place(handles.data(), kept_count_);
  drop_kept();
  return result;
}

void FileTable::drop_kept() noexcept {
  for (std::size_t k = 0; k < kept_count_; ++k) {
    host_.close(kept_[k].handle);
    kept_[k].handle = -1;
  }
  kept_count_ = 0;
}

std::array<SlotClose, kFileNumbers> FileTable::close_all() noexcept {
  std::array<SlotClose, kFileNumbers> results{};
  for (int number = 1; number <= kFileNumbers; ++number) results[number - 1] = close(number);
  return results;
}

}  // namespace mirzel
