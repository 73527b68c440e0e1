// What each host error means for the run, by operation, and what each
// broken name rule means.
#include "failure/errno_map.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace mirzel {
namespace {

using C = FailureCode;

// Serves failure output only. The switch has no default, so a compiler that warns about unhandled
// enum values can point at an operation added without a name; the "?" still gives a printable
// string for a value outside the cases.
const char* op_name(FileOp op) {
  switch (op) {
    case FileOp::kOpenRead: return "open for reading";
    case FileOp::kRead: return "read";
    case FileOp::kCreate: return "create";
    case FileOp::kWrite: return "write";
  }
  return "?";
}

// The pair op and error is the input, expected the answer. error_name is kept as text because
// errno names are macros for plain integers, and a number alone would not show which one the row
// meant.
struct ErrnoRow {
  FileOp op;
  int error;
  const char* error_name;
  C expected;
};

// Prints a failing row as, for example, "create / ENOSPC". It has to stay in ErrnoRow's own
// namespace, because gtest's message stream finds it by argument-dependent lookup.
std::ostream& operator<<(std::ostream& os, const ErrnoRow& row) {
  return os << op_name(row.op) << " / " << row.error_name;
}

constexpr FileOp kOpen = FileOp::kOpenRead;
constexpr FileOp kRead = FileOp::kRead;
constexpr FileOp kCreate = FileOp::kCreate;
constexpr FileOp kWrite = FileOp::kWrite;

// Fills two fields at once: E(EIO) gives the value of EIO and the text "EIO". The # operator takes
// its argument unexpanded, so the name survives; passing it through a second macro first would
// leave the number's text instead.
#define E(x) x, #x

// The operation is part of the key: EIO is kDeviceFault for a write but kDeviceIoError for the
// other three. ENOSPC and EDQUOT agree for a write and part for a create, where only ENOSPC
// becomes kTooManyFiles.
const ErrnoRow kErrnoRows[] = {
    // A missing final file when reading; a missing directory on the way, or
    // a component that is not a directory.
    {kOpen, E(ENOENT), C::kFileNotFound},
    {kOpen, E(ENOTDIR), C::kPathNotFound},
    {kCreate, E(ENOENT), C::kPathNotFound},
    {kCreate, E(ENOTDIR), C::kPathNotFound},
    // Refused access.
    {kOpen, E(EACCES), C::kPathFileAccess},
    {kOpen, E(EPERM), C::kPathFileAccess},
    {kOpen, E(EISDIR), C::kPathFileAccess},
    {kRead, E(EISDIR), C::kPathFileAccess},
    {kCreate, E(EACCES), C::kPathFileAccess},
    {kCreate, E(EISDIR), C::kPathFileAccess},
    {kWrite, E(EPERM), C::kPathFileAccess},
    {kOpen, E(EROFS), C::kPermissionDenied},
    {kCreate, E(EROFS), C::kPermissionDenied},
    {kCreate, E(ETXTBSY), C::kPermissionDenied},
    {kWrite, E(EROFS), C::kPermissionDenied},
    // No room: for data it is a full disk, for a new entry too many files.
    {kWrite, E(ENOSPC), C::kDiskFull},
    {kWrite, E(EDQUOT), C::kDiskFull},
    {kWrite, E(EFBIG), C::kDiskFull},
    {kCreate, E(ENOSPC), C::kTooManyFiles},
    {kCreate, E(EDQUOT), C::kDiskFull},
    {kCreate, E(EFBIG), C::kDiskFull},
    // Device faults.
    {kWrite, E(EIO), C::kDeviceFault},
    {kOpen, E(EIO), C::kDeviceIoError},
    {kRead, E(EIO), C::kDeviceIoError},
    {kCreate, E(EIO), C::kDeviceIoError},
    {kOpen, E(ENOMEDIUM), C::kDiskNotReady},
    {kWrite, E(ENOMEDIUM), C::kDiskNotReady},
    {kRead, E(EMEDIUMTYPE), C::kDiskMediaError},
    {kCreate, E(EMEDIUMTYPE), C::kDiskMediaError},
    {kOpen, E(ENXIO), C::kDeviceUnavailable},
    {kCreate, E(ENODEV), C::kDeviceUnavailable},
    {kOpen, E(ENAMETOOLONG), C::kBadFileName},
    {kCreate, E(ENAMETOOLONG), C::kBadFileName},
    // Handles and memory.
    {kOpen, E(EMFILE), C::kFileNotFound},
    {kOpen, E(ENFILE), C::kFileNotFound},
    {kCreate, E(EMFILE), C::kTooManyFiles},
    {kCreate, E(ENFILE), C::kTooManyFiles},
    {kOpen, E(ENOMEM), C::kOutOfMemory},
    {kRead, E(ENOMEM), C::kOutOfMemory},
    {kCreate, E(ENOMEM), C::kOutOfMemory},
    {kWrite, E(ENOMEM), C::kOutOfMemory},
    // Any other refusal, by operation.
    {kOpen, E(ELOOP), C::kFileNotFound},
    {kOpen, E(EBUSY), C::kFileNotFound},
    {kRead, E(EINVAL), C::kPathFileAccess},
    {kCreate, E(ELOOP), C::kTooManyFiles},
    {kCreate, E(EBUSY), C::kTooManyFiles},
    {kWrite, E(EINVAL), C::kPathFileAccess},
    {kWrite, E(EBADF), C::kPathFileAccess},
};

#undef E

TEST(ErrnoMap, EachOperationAndErrnoGivesItsCode) {
  for (const ErrnoRow& row : kErrnoRows) {
    // Both sides are cast to int so that a mismatch prints as two code numbers. EXPECT rather than
    // ASSERT lets the remaining rows run after a mismatch.
    EXPECT_EQ(static_cast<int>(failure_for_errno(row.op, row.error)),
              static_cast<int>(row.expected))
        << row;
  }
}

// kOk has no row, since the table holds only verdicts that refuse a path.
TEST(ErrnoMap, BrokenNameRulesGiveTheirCodes) {
  struct Row {
    PathVerdict verdict;
    const char* name;
    C expected;
  };
  const Row rows[] = {
      {PathVerdict::kEmpty, "empty", C::kBadFileNameOrNumber},
      {PathVerdict::kBadName, "bad name", C::kBadFileName},
      {PathVerdict::kNoSuchDrive, "X:name", C::kDeviceUnavailable},
      {PathVerdict::kDriveRooted, "X:\\name", C::kPathNotFound},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(static_cast<int>(failure_for_path(row.verdict)), static_cast<int>(row.expected))
        << row.name;
  }
}

}  // namespace
}  // namespace mirzel
