// The location text of a step.
#include "state/step.h"

namespace mirzel {

LocationText location_text(Step step) noexcept {
  static constexpr char kHex[] = "0123456789ABCDEF";
  LocationText out{};
  out[4] = ':';
  for (int i = 0; i < 4; ++i) {
    out[3 - i] = kHex[(step.routine >> (4 * i)) & 0xF];
    out[8 - i] = kHex[(step.number >> (4 * i)) & 0xF];
  }
  return out;
}

}  // namespace mirzel
