// The stored banner texts.
#include "run/banner.h"

#include "state/run_context.h"

namespace mirzel {
namespace {

// Volatile: each stored byte is read, and each restored byte computed,
// when the program runs; an optimizer that could see the bytes would fold
// the restoring and put the plain texts back into the program.
const volatile unsigned char kStoredTitle[] = {58, 86, 95, 103, 82, 89};
const volatile unsigned char kStoredNotice[] = {68, 95, 86, 97, 97,  82, 91, 13, 83, 92, 95, 13,
                                                79, 98, 89, 89, 82,  97, 86, 91, 26, 79, 92, 78,
                                                95, 81, 13, 96, 102, 96, 92, 93, 96, 13};
const volatile unsigned char kStoredLabel[] = {59, 82, 97, 64, 97, 78, 97};
// The label's eighth character, held apart as its code.
const volatile unsigned char kStoredLabelLast = 96;

}  // namespace

std::string restore_text(const volatile unsigned char* stored, std::size_t n) {
  std::string result;
  result.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    result.push_back(static_cast<char>(stored[i] + kBannerOffset));
  }
  return result;
}

BannerTexts demo(RunContext& ctx, std::string_view version_text) {
  auto at = [](std::uint16_t n) { return Step{routine::kDemo, n}; };
  BannerTexts texts;
  ctx.check_break(at(1));
  texts.banner_title = restore_text(kStoredTitle, sizeof kStoredTitle);
  ctx.check_break(at(2));
  texts.banner_notice = restore_text(kStoredNotice, sizeof kStoredNotice);
  ctx.check_break(at(3));
  unsigned char label[sizeof kStoredLabel + 1];
  for (std::size_t i = 0; i < sizeof kStoredLabel; ++i) label[i] = kStoredLabel[i];
  label[sizeof kStoredLabel] = kStoredLabelLast;
  texts.banner_label = restore_text(label, sizeof label);
  texts.banner_label.append(version_text);
  return texts;
}

}  // namespace mirzel
