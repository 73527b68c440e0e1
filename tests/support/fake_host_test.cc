// The in-memory host the in-process tests stand on: its files, its faults
// and its interrupt behave as the tests take them to.
#include "support/fake_host.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace mirzel::testing {
namespace {

// Drives FakeHost directly through its Host calls and checks the results against the state the
// fake exposes, such as its files, console, counts and stray calls. Each test builds its own host,
// so handle numbers, call counts and faults start afresh, and faults or limits are set before the
// calls they are to hit. read_all() drains a handle from wherever its offset stands: a count of 0
// is the end, and a failed read fails the test and returns what came before it. Its buffer holds
// 512 bytes, so `max` must not be larger.
std::string read_all(FakeHost& host, Handle h, std::size_t max = 512) {
  std::string out;
  char buf[512];
  for (;;) {
    const IoResult r = host.read_block(h, buf, max);
    EXPECT_EQ(r.error, 0);
    if (r.error != 0 || r.count == 0) return out;
    out.append(buf, r.count);
  }
}

TEST(FakeHost, FilesReadBackAndMissingOnesAreReported) {
  FakeHost host;
  // The length is given because the bytes hold a NUL: a bare literal would end after the y and
  // lose two of the 6. The path is put with a backslash and opened with a slash, so both spellings
  // must reach one file.
  host.put_file("LOGS\\A.LOG", std::string("x\r\ny\0z", 6));
  host.put_directory("LOGS");

  const OpenResult a = host.open_read("LOGS/A.LOG", Sharing::kDenyNone);
  ASSERT_EQ(a.error, 0);
  EXPECT_EQ(read_all(host, a.handle), std::string("x\r\ny\0z", 6));
  EXPECT_EQ(host.close(a.handle), 0);

  EXPECT_EQ(host.open_read("LOGS/B.LOG", Sharing::kDefault).error, ENOENT);
  // Opening a directory to read succeeds and the first read reports EISDIR, while opening it to
  // write fails at once and leaves no handle to close.
  const OpenResult dir = host.open_read("LOGS", Sharing::kDefault);
  ASSERT_EQ(dir.error, 0);
  char buf[8];
  EXPECT_EQ(host.read_block(dir.handle, buf, sizeof buf).error, EISDIR);
  host.close(dir.handle);
  EXPECT_EQ(host.open_write("LOGS").error, EISDIR);
  EXPECT_EQ(host.open_handles(), 0u);
}

TEST(FakeHost, ReadsStopAtTheBlockLimit) {
  FakeHost host;
  host.put_file("F", "abcdefg");
  host.block_limit = 3;
  const OpenResult f = host.open_read("F", Sharing::kDefault);
  char buf[512];
  EXPECT_EQ(host.read_block(f.handle, buf, sizeof buf).count, 3u);
  // The first read took abc, so this goes on at offset 3: def, then g, then a count of 0.
  EXPECT_EQ(read_all(host, f.handle), "defg");
}

TEST(FakeHost, AWriteOpenCutsOnlyWhenToldAndWritesAppend) {
  FakeHost host;
  host.put_file("OUT", "old bytes");
  const OpenResult w = host.open_write("OUT");
  ASSERT_EQ(w.error, 0);
  EXPECT_FALSE(w.created);
  EXPECT_EQ(host.file("OUT"), "old bytes");
  // The open handle and the name give one inode, and the bytes are still whole here: a caller can
  // compare identities before truncate() destroys anything.
  EXPECT_EQ(host.identify_open(w.handle).inode, host.identify("OUT").inode);
  EXPECT_EQ(host.truncate(w.handle), 0);
  EXPECT_EQ(host.file("OUT"), "");
  EXPECT_EQ(host.write(w.handle, "ab", 2).count, 2u);
  EXPECT_EQ(host.write(w.handle, "cd", 2).count, 2u);
  EXPECT_EQ(host.close(w.handle), 0);
  EXPECT_EQ(host.file("OUT"), "abcd");
  EXPECT_EQ(host.opened_for_writing, std::vector<std::string>{"OUT"});
}

// A fault of the Nth call of its operation hits that call alone; one on a
// path hits every call on that path and no other.
TEST(FakeHost, FaultHitsOnlyTheCallsItNames) {
  struct Case {
    const char* what;
    Fault fault;
    std::vector<std::pair<std::string, int>> opens;  // path, the error its open meets
  };
  // In the first case the second open of A is the second kOpenRead, and B is the third and passes.
  // In the second, at_call 0 hits both opens of DIR/B, the fault's backslash matching their slash.
  const Case cases[] = {
      {"the second open", {HostOp::kOpenRead, 2, "", EIO, -1}, {{"A", 0}, {"A", EIO}, {"B", 0}}},
      {"a path",
       {HostOp::kOpenRead, 0, "DIR\\B", EACCES, -1},
       {{"DIR/A", 0}, {"DIR/B", EACCES}, {"DIR/B", EACCES}}},
  };
  for (const Case& c : cases) {
    FakeHost host;
    for (const auto& [path, error] : c.opens) host.put_file(path, "1");
    host.faults.push_back(c.fault);
    for (const auto& [path, error] : c.opens) {
      EXPECT_EQ(host.open_read(path, Sharing::kDefault).error, error) << c.what << ": " << path;
    }
    // Calls of other operations are not hit, and do not count towards it.
    EXPECT_EQ(host.open_write("C").error, 0) << c.what;
    // Refused opens count as well, so each case gives 3; the open of C is counted under kCreate.
    EXPECT_EQ(host.count(HostOp::kOpenRead), c.opens.size()) << c.what;
  }
}

TEST(FakeHost, ShortWriteTakesThePartGivenAndFailedWriteReportsItsError) {
  FakeHost host;
  host.faults.push_back({HostOp::kWrite, 1, "", 0, 3});
  // An error does not undo the bytes taken before it: abc from the short write, X from this one,
  // then the third write's ! make abcX!.
  host.faults.push_back({HostOp::kWrite, 2, "", ENOSPC, 1});
  const OpenResult w = host.open_write("OUT");
  const IoResult short_write = host.write(w.handle, "abcdef", 6);
  EXPECT_EQ(short_write.error, 0);
  EXPECT_EQ(short_write.count, 3u);
  const IoResult failed = host.write(w.handle, "XYZ", 3);
  EXPECT_EQ(failed.error, ENOSPC);
  EXPECT_EQ(failed.count, 1u);
  EXPECT_EQ(host.write(w.handle, "!", 1).count, 1u);
  EXPECT_EQ(host.file("OUT"), "abcX!");
}

TEST(FakeHost, ConsoleFaultLosesThatWriteOnly) {
  FakeHost host;
  host.faults.push_back({HostOp::kConsoleWrite, 2, "", EPIPE, -1});
  EXPECT_EQ(host.write_console("one"), 0);
  EXPECT_EQ(host.write_console("two"), EPIPE);
  EXPECT_EQ(host.write_console("three"), 0);
  EXPECT_EQ(host.console, "onethree");
}

TEST(FakeHost, InterruptIsFoundAtTheChosenCheckOnly) {
  FakeHost host;
  host.interrupt_at_check = 3;
  host.interrupt_signal = SIGTERM;
  EXPECT_EQ(host.take_interrupt(), 0);
  EXPECT_EQ(host.take_interrupt(), 0);
  // Taking the request also clears it, so the fourth check finds nothing, though it still counts
  // in `checks`.
  EXPECT_EQ(host.take_interrupt(), SIGTERM);
  EXPECT_EQ(host.take_interrupt(), 0);
  EXPECT_EQ(host.checks, 4);
}

TEST(FakeHost, HandlesAreReusedLowestFirstAndStrayCallsAreRecorded) {
  FakeHost host;
  host.put_file("A", "1");
  host.put_file("B", "2");
  const Handle a = host.open_read("A", Sharing::kDefault).handle;
  const Handle b = host.open_read("B", Sharing::kDefault).handle;
  EXPECT_EQ(a, 3);
  EXPECT_EQ(b, 4);
  EXPECT_EQ(host.close(a), 0);
  // As the kernel does, the freed number is the next one handed out, so a
  // stale handle would now name another file.
  EXPECT_EQ(host.open_write("C").handle, a);
  EXPECT_TRUE(host.stray_calls.empty());

  char buf[8];
  EXPECT_EQ(host.read_block(9, buf, sizeof buf).error, EBADF);
  EXPECT_EQ(host.write(b, "x", 1).error, EBADF);                // open, but for reading
  EXPECT_EQ(host.read_block(a, buf, sizeof buf).error, EBADF);  // now writing
  EXPECT_EQ(host.close(b), 0);
  EXPECT_EQ(host.close(b), EBADF);
  // The four are the read of 9, the write to b, the read of a and the second close of b; b's first
  // close was good and is not among them. A closed handle has no file path left, so its number
  // stands in: b was 4.
  ASSERT_EQ(host.stray_calls.size(), 4u);
  EXPECT_EQ(host.stray_calls[0].op, HostOp::kRead);
  EXPECT_EQ(host.stray_calls[1].op, HostOp::kWrite);
  EXPECT_EQ(host.stray_calls[3].op, HostOp::kClose);
  EXPECT_EQ(host.stray_calls[3].path, "handle 4");
}

}  // namespace
}  // namespace mirzel::testing
