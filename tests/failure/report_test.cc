// The failure report, byte for byte: each code's message, the fixed words,
// the location piece, and the short form used before the first step.
#include "failure/report.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "failure/failure_message.h"
#include "state/step.h"
#include "support/binary_run.h"

namespace mirzel::testing {
namespace {

// The design's table of codes and their messages, spelled here once: every
// code is reported as CR LF, its message, the fixed report words, the
// location and CR LF, so the message and 67 bytes ("File not found", the
// missing MIRZEL.CFG, gives 81).
TEST(FailureReport, EachCodeIsReportedWithItsMessage) {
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
      // Codes without a text of their own.
      {1, "Unprintable error"},
      {6, "Unprintable error"},
      {54, "Unprintable error"},
      {74, "Unprintable error"},
      {77, "Unprintable error"},
      {255, "Unprintable error"},
  };
  for (const Row& row : rows) {
    const auto code = static_cast<FailureCode>(row.code);
    EXPECT_EQ(failure_message(code), row.message) << "code " << row.code;
    const std::string report(failure_report(code, {0x0220, 0x0001}).view());
    EXPECT_EQ(report, std::string(kCRLF) + row.message + kReportWords + "0220:0001" + kCRLF)
        << "code " << row.code;
    EXPECT_EQ(report.size(), std::string_view(row.message).size() + 67) << "code " << row.code;
  }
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
