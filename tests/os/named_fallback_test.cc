// A new file where the file system has no unnamed files: this program's
// own openat(2) refuses O_TMPFILE as such a file system does, so the named
// way is taken. The file has its temporary name from the start, holds the
// signals while it has it when asked to, and leaves no name behind, also
// when the disk cannot take it (fsync(2) fails, as this program's own can).
#undef _FORTIFY_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdarg.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include "os/descriptor.h"
#include "os/new_file.h"
#include "os/write_all.h"
#include "support/binary_run.h"

// Every openat(2) of the program comes here (an executable's own
// definition goes before the C library's).
extern "C" int openat(int dir, const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_openat, dir, path, flags, mode));
}

// And every fsync(2), which fails with EIO while this is set, as on a
// disk that lost the write.
std::atomic<bool> g_fsync_fails{false};
extern "C" int fsync(int fd) {
  if (g_fsync_fails) {
    errno = EIO;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace mirzel::testing {
namespace {

bool blocked(int signal) {
  sigset_t now;
  ::sigprocmask(SIG_SETMASK, nullptr, &now);
  return ::sigismember(&now, signal) == 1;
}

TEST(NamedNewFile, HasItsNameUntilPutInPlaceAndHoldsSignalsMeanwhile) {
  TempDir dir;
  dir.write("out", "old");
  dir.write(".out.test", "left by a killed replace");
  const Descriptor d(::open(dir.path().c_str(), O_PATH | O_DIRECTORY));
  ASSERT_FALSE(blocked(SIGTERM));
  {
    NewFile file(d.get(), temporary_name("out", "test"), WhileNamed::kHoldSignals);
    ASSERT_EQ(file.error(), 0);
    EXPECT_TRUE(file.named());
    EXPECT_TRUE(blocked(SIGTERM));
    EXPECT_TRUE(blocked(SIGINT));
    EXPECT_EQ(write_all(file.fd(), "new").error, 0);
    // The leftover made way: the name is this file's.
    EXPECT_EQ(dir.read(".out.test"), "new");
    EXPECT_EQ(dir.read("out"), "old");
    EXPECT_EQ(file.put_in_place("out"), 0);
    EXPECT_FALSE(blocked(SIGTERM));
  }
  EXPECT_EQ(dir.read("out"), "new");
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"out"}));
  EXPECT_FALSE(blocked(SIGTERM));
}

TEST(NamedNewFile, AbandonedOrRefusedItLeavesNoNameAndGivesTheSignalsBack) {
  TempDir dir;
  ASSERT_EQ(::mkdir(dir.at("sub").c_str(), 0755), 0);
  const Descriptor d(::open(dir.path().c_str(), O_PATH | O_DIRECTORY));
  for (const WhileNamed w : {WhileNamed::kHoldSignals, WhileNamed::kLetSignalsIn}) {
    const bool hold = w == WhileNamed::kHoldSignals;
    SCOPED_TRACE(hold ? "signals held" : "signals let in");
    {
      NewFile file(d.get(), temporary_name("out", "test"), w);
      ASSERT_TRUE(file.named());
      EXPECT_EQ(blocked(SIGHUP), hold);
      EXPECT_EQ(dir.list(), (std::vector<std::string>{".out.test", "sub"}));
    }
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"sub"}));
    EXPECT_FALSE(blocked(SIGHUP));
    NewFile file(d.get(), temporary_name("sub", "test"), w);
    EXPECT_EQ(file.put_in_place("sub"), EISDIR);
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"sub"}));
    EXPECT_FALSE(blocked(SIGHUP));
  }
}

TEST(NamedNewFile, AFileTheDiskCannotTakeIsNotPutInPlace) {
  TempDir dir;
  dir.write("out", "old");
  const Descriptor d(::open(dir.path().c_str(), O_PATH | O_DIRECTORY));
  NewFile file(d.get(), temporary_name("out", "test"), WhileNamed::kHoldSignals);
  ASSERT_TRUE(file.named());
  EXPECT_EQ(write_all(file.fd(), "new").error, 0);
  g_fsync_fails = true;
  const std::string out = "out";
  const Placing place{&file, &out};
  const Placed placed = put_in_place(&place, 1);
  g_fsync_fails = false;
  EXPECT_EQ(placed.error, EIO);
  EXPECT_TRUE(placed.flushing);
  file.abandon();
  EXPECT_EQ(dir.read("out"), "old");
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"out"}));
  EXPECT_FALSE(blocked(SIGTERM));
}

}  // namespace
}  // namespace mirzel::testing
