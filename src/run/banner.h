// The banner texts, held lowered by a fixed offset and restored by demo().
#ifndef MIRZEL_RUN_BANNER_H_
#define MIRZEL_RUN_BANNER_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace mirzel {

class RunContext;

// Every stored byte plus this offset is the byte shown.
inline constexpr int kBannerOffset = 19;

// BANNER.TITLE, BANNER.NOTICE and BANNER.LABEL.
struct BannerTexts {
  std::string banner_title;
  std::string banner_notice;
  std::string banner_label;
};

// Restores `n` stored bytes.
std::string restore_text(const volatile unsigned char* stored, std::size_t n);

// Restores the three banner texts; the label gets `version_text`
// appended as it stands at the call.
BannerTexts demo(RunContext& ctx, std::string_view version_text);

}  // namespace mirzel

#endif  // MIRZEL_RUN_BANNER_H_
