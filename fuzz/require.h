// How a fuzz target stops at a broken rule: its words on standard error,
// after what the target holds the code to, then abort(), which libFuzzer
// reports with the input that did it.
#ifndef MIRZEL_FUZZ_REQUIRE_H_
#define MIRZEL_FUZZ_REQUIRE_H_

#include <cstdio>
#include <cstdlib>

namespace mirzel::fuzz {

// What the target holds the code to ("line reader differs from the
// model"); each target defines it.
extern const char kHeldTo[];

inline void require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "%s: %s\n", kHeldTo, what);
  std::abort();
}

}  // namespace mirzel::fuzz

#endif  // MIRZEL_FUZZ_REQUIRE_H_
