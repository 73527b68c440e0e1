// Whether the tests were built with AddressSanitizer, whose runtime
// reserves terabytes of address space and opens files of its own: no
// address-space limit can be swept under it, and a descriptor limit of a
// few leaves it none.
#ifndef MIRZEL_TESTS_SUPPORT_SANITIZER_H_
#define MIRZEL_TESTS_SUPPORT_SANITIZER_H_

namespace mirzel::testing {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

}  // namespace mirzel::testing

#endif  // MIRZEL_TESTS_SUPPORT_SANITIZER_H_
