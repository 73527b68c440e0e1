// A little memory held back for the way out of a run. Leaving a run throws
// (RunStop, or std::bad_alloc from a failed allocation), and throwing needs
// memory for the exception; when the system has none left, and the C++
// runtime could not set aside its own emergency memory at start-up either,
// the throw would abort the process. Releasing this reserve first makes
// room for it.
#ifndef MIRZEL_STATE_MEMORY_RESERVE_H_
#define MIRZEL_STATE_MEMORY_RESERVE_H_

namespace mirzel {

// Takes the reserve and makes a failed allocation release it before
// std::bad_alloc is thrown. False when the memory cannot be had.
bool hold_memory_reserve() noexcept;

// Gives the reserve back to the allocator and the new-handler back to what
// it was; does nothing when none is held.
void release_memory_reserve() noexcept;

// The way out that needs memory: releases the reserve, then throws `e`.
template <typename Exception>
[[noreturn]] void release_reserve_and_throw(Exception e) {
  release_memory_reserve();
  throw e;
}

}  // namespace mirzel

#endif  // MIRZEL_STATE_MEMORY_RESERVE_H_
