// The banner texts, held lowered by a fixed offset and restored by demo().
#ifndef MIRZEL_RUN_BANNER_H_
#define MIRZEL_RUN_BANNER_H_

#include <cstddef>
#include <string>

namespace mirzel {

struct RunState;

// Every stored byte plus this offset is the byte shown.
inline constexpr int kBannerOffset = 19;

// Restores `n` stored bytes.
std::string restore_text(const volatile unsigned char* stored, std::size_t n);

// Fills BANNER.TITLE, BANNER.NOTICE and BANNER.LABEL; the label gets
// VERSION.TEXT appended as it stands at the call.
void demo(RunState& state);

}  // namespace mirzel

#endif  // MIRZEL_RUN_BANNER_H_
