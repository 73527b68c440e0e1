// The memory held back for leaving a run.
#include "state/memory_reserve.h"

#include <cstdlib>
#include <new>

namespace mirzel {
namespace {

// Small enough that the allocator keeps it in its heap and hands it out
// again for the next small request; large enough for any exception.
constexpr std::size_t kReserveBytes = 16 * 1024;

void* g_reserve = nullptr;
std::new_handler g_previous_handler = nullptr;

void on_no_memory() { release_reserve_and_throw(std::bad_alloc()); }

}  // namespace

bool hold_memory_reserve() noexcept {
  if (g_reserve != nullptr) return true;
  g_reserve = std::malloc(kReserveBytes);
  if (g_reserve == nullptr) return false;
  g_previous_handler = std::set_new_handler(on_no_memory);
  return true;
}

void release_memory_reserve() noexcept {
  if (g_reserve == nullptr) return;
  std::free(g_reserve);
  g_reserve = nullptr;
  std::set_new_handler(g_previous_handler);
  g_previous_handler = nullptr;
}

}  // namespace mirzel
