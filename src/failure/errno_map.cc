// The one table from host errors to failure codes.
#include "failure/errno_map.h"

#include <errno.h>

#include <iterator>

namespace mirzel {
namespace {

using C = FailureCode;

struct Row {
  int error;
  C open_read, read, create, write;
};

// Rows name an errno; the last row is what any other errno means.
constexpr Row kRows[] = {
    // a missing final file when reading; a missing directory when creating
    {ENOENT, C::kFileNotFound, C::kPathFileAccess, C::kPathNotFound, C::kPathFileAccess},
    {ENOTDIR, C::kPathNotFound, C::kPathFileAccess, C::kPathNotFound, C::kPathFileAccess},
    {EACCES, C::kPathFileAccess, C::kPathFileAccess, C::kPathFileAccess, C::kPathFileAccess},
    {EPERM, C::kPathFileAccess, C::kPathFileAccess, C::kPathFileAccess, C::kPathFileAccess},
    {EISDIR, C::kPathFileAccess, C::kPathFileAccess, C::kPathFileAccess, C::kPathFileAccess},
    {EROFS, C::kPermissionDenied, C::kPermissionDenied, C::kPermissionDenied, C::kPermissionDenied},
    {ETXTBSY, C::kPermissionDenied, C::kPermissionDenied, C::kPermissionDenied,
     C::kPermissionDenied},
    // ENOSPC on creating means the directory has no room for a new entry;
    // a quota or size limit is a full disk whenever it is met
    {ENOSPC, C::kFileNotFound, C::kPathFileAccess, C::kTooManyFiles, C::kDiskFull},
    {EDQUOT, C::kFileNotFound, C::kPathFileAccess, C::kDiskFull, C::kDiskFull},
    {EFBIG, C::kFileNotFound, C::kPathFileAccess, C::kDiskFull, C::kDiskFull},
    {EIO, C::kDeviceIoError, C::kDeviceIoError, C::kDeviceIoError, C::kDeviceFault},
    {ENOMEDIUM, C::kDiskNotReady, C::kDiskNotReady, C::kDiskNotReady, C::kDiskNotReady},
    {EMEDIUMTYPE, C::kDiskMediaError, C::kDiskMediaError, C::kDiskMediaError, C::kDiskMediaError},
    {ENXIO, C::kDeviceUnavailable, C::kDeviceUnavailable, C::kDeviceUnavailable,
     C::kDeviceUnavailable},
    {ENODEV, C::kDeviceUnavailable, C::kDeviceUnavailable, C::kDeviceUnavailable,
     C::kDeviceUnavailable},
    {ENAMETOOLONG, C::kBadFileName, C::kBadFileName, C::kBadFileName, C::kBadFileName},
    {EMFILE, C::kFileNotFound, C::kPathFileAccess, C::kTooManyFiles, C::kPathFileAccess},
    {ENFILE, C::kFileNotFound, C::kPathFileAccess, C::kTooManyFiles, C::kPathFileAccess},
    {ENOMEM, C::kOutOfMemory, C::kOutOfMemory, C::kOutOfMemory, C::kOutOfMemory},
    {0, C::kFileNotFound, C::kPathFileAccess, C::kTooManyFiles, C::kPathFileAccess},
};

C pick(const Row& row, FileOp op) {
  switch (op) {
    case FileOp::kOpenRead: return row.open_read;
    case FileOp::kRead: return row.read;
    case FileOp::kCreate: return row.create;
    case FileOp::kWrite: return row.write;
  }
  return row.open_read;
}

}  // namespace

FailureCode failure_for_errno(FileOp op, int error) {
  // The last row, errno 0, stands for every errno no other row names.
  const Row* row = std::begin(kRows);
  while (row->error != error && row->error != 0) ++row;
  return pick(*row, op);
}

FailureCode failure_for_path(PathVerdict verdict) {
  switch (verdict) {
    case PathVerdict::kEmpty: return C::kBadFileNameOrNumber;
    case PathVerdict::kNoSuchDrive: return C::kDeviceUnavailable;
    case PathVerdict::kDriveRooted: return C::kPathNotFound;
    case PathVerdict::kBadName:
    case PathVerdict::kOk: break;
  }
  return C::kBadFileName;
}

}  // namespace mirzel
