// Failure codes and their message texts.
#ifndef MIRZEL_FAILURE_FAILURE_CODE_H_
#define MIRZEL_FAILURE_FAILURE_CODE_H_

#include <cstdint>
#include <string_view>

namespace mirzel {

enum class FailureCode : std::uint8_t {
  kIllegalFunctionCall = 5,
  kOutOfMemory = 7,
  kSubscriptOutOfRange = 9,
  kOutOfStringSpace = 14,
  kDeviceFault = 25,
  kBadFileNameOrNumber = 52,
  kFileNotFound = 53,
  kDeviceIoError = 57,
  kDiskFull = 61,
  kInputPastEnd = 62,
  kBadFileName = 64,
  kTooManyFiles = 67,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,
  kDiskNotReady = 71,
  kDiskMediaError = 72,
  kAdvancedFeature = 73,
  kPathFileAccess = 75,
  kPathNotFound = 76,
};

// The message of a code; "Unprintable error" for a code without one.
std::string_view failure_message(FailureCode code);

}  // namespace mirzel

#endif  // MIRZEL_FAILURE_FAILURE_CODE_H_
