// The file table on the fake host: bytes go out in whole buffers, a failed
// write closes its slot at once, and closing reports instead of deciding.
#include "files/file_table.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/fake_host.h"

namespace mirzel::testing {
namespace {

// Drives a FileTable against a FakeHost that records calls, keeps file contents in memory and can
// be told to fail. Each test opens a handle on the host, hands it to a numbered slot, writes or
// closes through the table, then compares the slot's state and error with what the host saw.
// Faults are queued before the call they should hit. Checks for open handles and stray calls catch
// a handle left open or misused.
TEST(FileTable, WritesGoOutInWholeBuffersAndTheRestAtClose) {
  FakeHost host;
  FileTable files(host);
  files.open_writing(1, host.open_write("OUT").handle, "");
  const std::string line(3000, 'x');
  EXPECT_EQ(files.write(1, line), 0);
  EXPECT_EQ(host.count(HostOp::kWrite), 0u);  // still buffered
  EXPECT_EQ(files.write(1, line), 0);
  // 3000 + 3000 + 2192 = 8192 bytes, two buffers of 4096. The second goes out as soon as it is
  // full, without waiting for another byte.
  EXPECT_EQ(files.write(1, std::string(2192, 'y')), 0);  // exactly two buffers now
  ASSERT_EQ(host.count(HostOp::kWrite), 2u);
  EXPECT_EQ(host.calls.back().size, kOutputBuffer);
  EXPECT_EQ(files.write(1, "tail"), 0);

  const SlotClose closed = files.close(1);
  EXPECT_EQ(closed.was, SlotState::kWriting);
  EXPECT_EQ(closed.error, 0);
  EXPECT_EQ(host.file("OUT"), line + line + std::string(2192, 'y') + "tail");
  EXPECT_EQ(files.state(1), SlotState::kClosed);
  EXPECT_EQ(files.close(1).was, SlotState::kClosed);  // a second close does nothing
  EXPECT_EQ(host.open_handles(), 0u);
  EXPECT_TRUE(host.stray_calls.empty());
}

TEST(FileTable, AFailedOrShortWriteClosesTheSlotWithWhatTheDiskTook) {
  struct Case {
    const char* name;
    int error;
    long taken;
    // A short write carries no errno of its own, so the table has to report ENOSPC for it.
    int reported;
  } const cases[] = {{"EIO", EIO, -1, EIO},
                     {"ENOSPC after 10 bytes", ENOSPC, 10, ENOSPC},
                     {"short write of 7", 0, 7, ENOSPC}};
  for (const Case& c : cases) {
    FakeHost host;
    host.faults.push_back({HostOp::kWrite, 1, "", c.error, c.taken});
    FileTable files(host);
    files.open_writing(2, host.open_write("OUT").handle, "");
    // Five bytes beyond a full buffer force the host write inside this call, so the failure shows
    // here and not at close.
    EXPECT_EQ(files.write(2, std::string(kOutputBuffer + 5, 'z')), c.reported) << c.name;
    EXPECT_EQ(files.state(2), SlotState::kClosed) << c.name;
    EXPECT_EQ(host.file("OUT").size(), static_cast<std::size_t>(std::max(0L, c.taken))) << c.name;
    EXPECT_EQ(host.open_handles(), 0u) << c.name;
    // Nothing more reaches the file: the end of a run finds the slot closed.
    EXPECT_EQ(files.close_all()[1].was, SlotState::kClosed) << c.name;
    // Still one write after close_all: the bytes the disk did not take are dropped, not retried.
    EXPECT_EQ(host.count(HostOp::kWrite), 1u) << c.name;
    EXPECT_TRUE(host.stray_calls.empty()) << c.name;
  }
}

TEST(FileTable, CloseAllWritesOutAndReportsEachSlot) {
  FakeHost host;
  host.put_file("IN", "data");
  host.faults.push_back({HostOp::kWrite, 1, "", ENOSPC, 2});
  FileTable files(host);
  files.open_writing(1, host.open_write("OUT").handle, "");
  files.open_reading(2, host.open_read("IN", Sharing::kDenyNone).handle, "");
  // Six bytes stay in the buffer, so this succeeds and the queued fault waits for close_all, where
  // the disk takes only "ab".
  EXPECT_EQ(files.write(1, "abcdef"), 0);

  const auto closed = files.close_all();
  // Results are indexed by slot number minus one.
  EXPECT_EQ(closed[0].was, SlotState::kWriting);
  EXPECT_EQ(closed[0].error, ENOSPC);
  EXPECT_EQ(closed[1].was, SlotState::kReading);
  EXPECT_EQ(closed[1].error, 0);
  EXPECT_EQ(host.file("OUT"), "ab");
  EXPECT_EQ(host.open_handles(), 0u);
  EXPECT_TRUE(host.stray_calls.empty());
}

TEST(FileTable, ACloseErrorIsReportedForEitherKindOfSlot) {
  FakeHost host;
  host.put_file("IN", "data");
  host.faults.push_back({HostOp::kClose, 0, "", EIO, -1});
  FileTable files(host);
  files.open_reading(1, host.open_read("IN", Sharing::kDefault).handle, "");
  files.open_writing(2, host.open_write("OUT").handle, "");
  const auto closed = files.close_all();
  // The single queued fault has to fail both closes.
  EXPECT_EQ(closed[0].error, EIO);
  EXPECT_EQ(closed[1].error, EIO);
  EXPECT_EQ(files.state(1), SlotState::kClosed);
  EXPECT_EQ(files.state(2), SlotState::kClosed);
}

}  // namespace
}  // namespace mirzel::testing
