// What a failure is, as the run's account holds it: the failure code, and
// for a failure of a file, the file's role in the run and the operation
// that failed. Their texts and the errno map are failure/'s.
#ifndef MIRZEL_STATE_FAILURE_CODE_H_
#define MIRZEL_STATE_FAILURE_CODE_H_

#include <cstdint>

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

enum class FileOp {
  kOpenRead,  // opening the configuration file or a log
  kRead,      // a block read of either
  kCreate,    // creating or replacing a bulletin
  kWrite,     // writing a bulletin, its write-out and close included
};

// The file a failure met.
enum class FileRole { kNone, kConfig, kLog, kBulletin };

}  // namespace mirzel

#endif  // MIRZEL_STATE_FAILURE_CODE_H_
