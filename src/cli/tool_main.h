// The frame of each sysop tool's main: the memory reserve taken before
// anything else allocates, and an allocation that failed on the way told
// in the tool's own words.
#ifndef MIRZEL_CLI_TOOL_MAIN_H_
#define MIRZEL_CLI_TOOL_MAIN_H_

#include <new>
#include <string_view>

#include "cli/command_line.h"
#include "state/memory_reserve.h"

namespace mirzel::cli {

// What a tool says when memory runs out, each a whole line of its own.
struct OutOfMemory {
  std::string_view at_start;  // the reserve could not be had
  std::string_view on_the_way;
};

// Takes the memory reserve, then returns what `work` returns. Without the
// reserve, or once an allocation fails in `work` (which gives the reserve
// back before std::bad_alloc is thrown, so that the message finds memory),
// says so and returns kUsageStatus. Any other exception goes on. A
// template, so that nothing is allocated before the reserve is held.
template <typename Work>
int run_tool(const Program& program, const OutOfMemory& words, Work&& work) {
  if (!hold_memory_reserve()) {
    print_error(program, words.at_start);
    return kUsageStatus;
  }
  try {
    return work();
  } catch (const std::bad_alloc&) {
    print_error(program, words.on_the_way);
  }
  return kUsageStatus;
}

}  // namespace mirzel::cli

#endif  // MIRZEL_CLI_TOOL_MAIN_H_
