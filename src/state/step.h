// Step identifiers: every step of every routine has a fixed one, and the
// location piece of a failure report is the identifier of the failing step.
#ifndef MIRZEL_STATE_STEP_H_
#define MIRZEL_STATE_STEP_H_

#include <array>
#include <cstdint>

namespace mirzel {

struct Step {
  std::uint16_t routine = 0;
  std::uint16_t number = 0;
};

// Routine numbers: the high byte names the subsystem.
namespace routine {
inline constexpr std::uint16_t kRun = 0x0110;
inline constexpr std::uint16_t kDemo = 0x0120;
inline constexpr std::uint16_t kLoadCfg = 0x0220;
inline constexpr std::uint16_t kDispOut = 0x0310;
inline constexpr std::uint16_t kGetTime = 0x0320;
inline constexpr std::uint16_t kWriteBulletins = 0x0330;
inline constexpr std::uint16_t kRunPass = 0x0331;
inline constexpr std::uint16_t kEndRun = 0x0410;
}  // namespace routine

// "RRRR:SSSS" in upper-case hexadecimal digits.
using LocationText = std::array<char, 9>;
LocationText location_text(Step step) noexcept;

}  // namespace mirzel

#endif  // MIRZEL_STATE_STEP_H_
