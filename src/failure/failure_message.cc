// The message texts of the failure codes.
#include "failure/failure_message.h"

namespace mirzel {

// Maps a failure code to the fixed text that failure_report and setup_report place after their
// opening CR LF. Each result views a string literal, so it stays valid for the whole run and
// nothing is allocated. A longer text must still fit the 128 bytes of FixedText with the rest of
// the report, because append drops the excess without a sign.
std::string_view failure_message(FailureCode code) {
  switch (code) {
    case FailureCode::kIllegalFunctionCall: return "Illegal function call";
    case FailureCode::kOutOfMemory: return "Out of memory";
    case FailureCode::kSubscriptOutOfRange: return "Subscript out of range";
    case FailureCode::kOutOfStringSpace: return "Out of string space";
    case FailureCode::kDeviceFault: return "Device fault";
    case FailureCode::kBadFileNameOrNumber: return "Bad file name or number";
    case FailureCode::kFileNotFound: return "File not found";
    case FailureCode::kDeviceIoError: return "Device I/O error";
    case FailureCode::kDiskFull: return "Disk full";
    case FailureCode::kInputPastEnd: return "Input past end of file";
    case FailureCode::kBadFileName: return "Bad file name";
    case FailureCode::kTooManyFiles: return "Too many files";
    case FailureCode::kDeviceUnavailable: return "Device unavailable";
    case FailureCode::kPermissionDenied: return "Permission denied";
    case FailureCode::kDiskNotReady: return "Disk not ready";
    case FailureCode::kDiskMediaError: return "Disk-media error";
    case FailureCode::kAdvancedFeature: return "Advanced feature unavailable";
    case FailureCode::kPathFileAccess: return "Path/File access error";
    case FailureCode::kPathNotFound: return "Path not found";
  }
  // The switch has no default: a code without a case leaves it and gets this text.
  return "Unprintable error";
}

}  // namespace mirzel
