// The run's two file numbers. Each slot is closed, reading (its reader is
// input/'s) or writing (the bulletin's output buffer).
// The table moves bytes and releases handles; it returns the errno of what
// failed and leaves every decision about it to the caller.
#ifndef MIRZEL_FILES_FILE_TABLE_H_
#define MIRZEL_FILES_FILE_TABLE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/host.h"

namespace mirzel {

inline constexpr std::size_t kOutputBuffer = 4096;
inline constexpr int kFileNumbers = 2;  // numbered 1 and 2

enum class SlotState { kClosed, kReading, kWriting };

// What closing one slot met: its state before the close, and 0 or the
// errno of the write-out or the close.
struct SlotClose {
  SlotState was = SlotState::kClosed;
  int error = 0;
};

class FileTable final {
 public:
  explicit FileTable(Host& host) : host_(host) {}
  FileTable(const FileTable&) = delete;
  FileTable& operator=(const FileTable&) = delete;

  // Takes `handle` as file `number` (1 or 2), opened by the name `name`,
  // for reading, or for writing with an empty output buffer. The slot must
  // be closed.
  void open_reading(int number, Handle handle, std::string_view name);
  void open_writing(int number, Handle handle, std::string_view name);
  // The same for a replacement (Host::open_replacement): closing its slot
  // writes it out and keeps it, unnamed, for the end of the run, which
  // puts every kept one in place (place_kept) or drops them (drop_kept).
  void open_replacing(int number, Handle handle, std::string_view name);

  SlotState state(int number) const { return slot(number).state; }
  Handle handle(int number) const { return slot(number).handle; }
  // What the slot was last opened as, kept after its close until the next
  // open: the name, the bytes the file took, and whether the write that
  // failed was cut short by a disk that took no more (not by an errno).
  const std::string& name(int number) const { return slot(number).name; }
  std::uint64_t taken(int number) const { return slot(number).taken; }
  bool cut_short(int number) const { return slot(number).cut_short; }

  // Appends the bytes to the output buffer of a slot open for writing,
  // writing out every buffer that fills. Returns 0, or the errno of the
  // failed write (ENOSPC when the disk took fewer bytes than asked); the
  // slot is then already closed, holding what the disk took.
  int write(int number, std::string_view bytes);

  // Closes one slot: a writing slot first writes out its buffer. The slot
  // is closed whatever fails. Closing a closed slot does nothing.
  SlotClose close(int number) noexcept;

  // Closes slots 1 and 2 in turn; element n-1 tells what closing file n met.
  std::array<SlotClose, kFileNumbers> close_all() noexcept;

  // The replacements kept so far, in the order their slots closed.
  std::size_t kept() const { return kept_count_; }
  // The name replacement `k` was opened by.
  const std::string& kept_name(std::size_t k) const { return kept_[k].name; }
  // Puts every kept replacement in place, then releases them all.
  PlaceResult place_kept() noexcept;
  // Releases every kept replacement unplaced: each file stays as it was.
  void drop_kept() noexcept;

 private:
  struct Slot {
    SlotState state = SlotState::kClosed;
    Handle handle = -1;
    // Its bytes count up to `pending` only; nothing reads the rest.
    std::array<char, kOutputBuffer> output;
    std::size_t pending = 0;  // bytes of output not yet written out
    std::string name;
    std::uint64_t taken = 0;
    bool cut_short = false;
    bool replacing = false;
  };
  // A replacement written whole, waiting for the end of the run.
  struct Kept {
    Handle handle = -1;
    std::string name;
  };
  // Two at most: a run writes one or two bulletins.
  static constexpr std::size_t kMaxKept = 2;

  Slot& slot(int number) { return slots_[static_cast<std::size_t>(number - 1)]; }
  const Slot& slot(int number) const { return slots_[static_cast<std::size_t>(number - 1)]; }
  // Writes the buffered bytes; on a failure closes the slot at once.
  int write_out(Slot& s) noexcept;
  // Marks the slot closed and releases its handle; the close's errno.
  int release(Slot& s) noexcept;

  Host& host_;
  std::array<Slot, kFileNumbers> slots_;
  std::array<Kept, kMaxKept> kept_;
  std::size_t kept_count_ = 0;
};

}  // namespace mirzel

#endif  // MIRZEL_FILES_FILE_TABLE_H_
