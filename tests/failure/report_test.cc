// The failure report, byte for byte: message texts, the fixed words, the
// location piece, and the short form used before the first step.
#include "failure/report.h"

#include <gtest/gtest.h>

#include <string>

#include "failure/failure_code.h"
#include "failure/step.h"
#include "support/binary_run.h"

namespace mirzel::testing {
namespace {

TEST(FailureMessage, EveryCodeOnTheRunsPathsHasItsText) {
  struct Row {
    int code;
    const char* message;
  };
  const Row rows[] = {
      {5, "Illegal function call"},
      {7, "Out of memory"},
      {9, "Subscript out of range"},
      {14, "Out of string space"},
      {25, "Device fault"},
      {52, "Bad file name or number"},
      {53, "File not found"},
      {57, "Device I/O error"},
      {61, "Disk full"},
      {62, "Input past end of file"},
      {64, "Bad file name"},
      {67, "Too many files"},
      {68, "Device unavailable"},
      {70, "Permission denied"},
      {71, "Disk not ready"},
      {72, "Disk-media error"},
      {73, "Advanced feature unavailable"},
      {75, "Path/File access error"},
      {76, "Path not found"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(failure_message(static_cast<FailureCode>(row.code)), row.message)
        << "code " << row.code;
  }
}

TEST(FailureMessage, CodeWithoutTextIsUnprintable) {
  for (const int code : {1, 6, 54, 74, 77, 255}) {
    EXPECT_EQ(failure_message(static_cast<FailureCode>(code)), "Unprintable error")
        << "code " << code;
    EXPECT_EQ(failure_report(static_cast<FailureCode>(code), {0x0220, 1}).view(),
              std::string(kCRLF) + "Unprintable error" + kReportWords + "0220:0001" + kCRLF)
        << "code " << code;
  }
}

TEST(FailureReport, IsMessagePlusSixtySevenBytes) {
  // The report line between its two CR LF pairs is the message and 63 bytes.
  struct Row {
    FailureCode code;
    const char* message;
    std::size_t line_length;
  };
  const Row rows[] = {
      {FailureCode::kFileNotFound, "File not found", 77},
      {FailureCode::kSubscriptOutOfRange, "Subscript out of range", 85},
      {FailureCode::kDiskFull, "Disk full", 72},
  };
  for (const Row& row : rows) {
    const std::string report(failure_report(row.code, {0x0331, 0x000E}).view());
    EXPECT_EQ(report, std::string(kCRLF) + row.message + kReportWords + "0331:000E" + kCRLF)
        << row.message;
    EXPECT_EQ(report.size(), row.line_length + 4) << row.message;
  }
  // The missing configuration file: 81 bytes, the line reading with three
  // SPACE bytes after the module name.
  const std::string missing(failure_report(FailureCode::kFileNotFound, {0x0220, 0x0001}).view());
  EXPECT_EQ(missing.size(), 81u);
  EXPECT_NE(missing.find("in line No line number in module MIRZEL   at address 0220:0001"),
            std::string::npos);
}

TEST(Location, IsFourUpperHexDigitsColonFourUpperHexDigits) {
  struct Row {
    Step step;
    const char* text;
  };
  const Row rows[] = {
      {{0x0000, 0x0000}, "0000:0000"}, {{0x0220, 0x0001}, "0220:0001"},
      {{0xABCD, 0x00EF}, "ABCD:00EF"}, {{0xFFFF, 0xFFFF}, "FFFF:FFFF"},
      {{0x0010, 0xA000}, "0010:A000"},
  };
  for (const Row& row : rows) {
    const LocationText location = location_text(row.step);
    EXPECT_EQ(std::string(location.data(), location.size()), row.text) << row.text;
  }
}

TEST(Location, DifferentStepsGiveDifferentLocations) {
  EXPECT_NE(location_text({0x0220, 0x0001}), location_text({0x0220, 0x0010}));
  EXPECT_NE(location_text({0x0220, 0x0001}), location_text({0x0320, 0x0001}));
  EXPECT_NE(location_text({0x0001, 0x0000}), location_text({0x0000, 0x0001}));
}

TEST(SetupReport, IsShortForm) {
  EXPECT_EQ(setup_report(FailureCode::kOutOfMemory).view(),
            std::string(kCRLF) + "Out of memory" + kCRLF);
}

}  // namespace
}  // namespace mirzel::testing
