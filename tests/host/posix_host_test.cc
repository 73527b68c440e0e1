// The real host on the real file system: the errno each refusal gives,
// devices, bytes untranslated, separators, and the signal watch.
#include "host/posix_host.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

#include "support/binary_run.h"

namespace mirzel::testing {
namespace {

// Reads until a count of 0, which marks the end, so on a FIFO it goes on until the writer has
// closed. counts, when given, receives that final 0 too. After an error it returns what was read
// so far, with the failure already recorded.
std::string read_all(PosixHost& host, Handle h, std::vector<std::size_t>* counts = nullptr) {
  std::string out;
  char buf[1024];
  for (;;) {
    const IoResult r = host.read_block(h, buf, 512);
    EXPECT_EQ(r.error, 0);
    if (counts) counts->push_back(r.count);
    if (r.error != 0 || r.count == 0) return out;
    out.append(buf, r.count);
  }
}

// A plain POSIX open gives ENOENT both for a missing file and for a missing directory on the way.
// The host has to tell them apart and report ENOTDIR for the second, because the errno map turns
// ENOENT on a read open into kFileNotFound and ENOTDIR into kPathNotFound.
TEST(PosixHost, OpenForReadingTellsMissingFileFromMissingDirectory) {
  TempDir dir;
  dir.write("plain", "x");
  PosixHost host;
  struct Row {
    const char* name;
    int error;
  };
  const Row rows[] = {
      {"absent", ENOENT},         // the final file is missing
      {"nodir/absent", ENOTDIR},  // a directory on the way is missing
      {"plain/absent", ENOTDIR},  // a component is a file
  };
  for (const Row& row : rows) {
    const OpenResult r = host.open_read(dir.at(row.name), Sharing::kDefault);
    EXPECT_EQ(r.error, row.error) << row.name;
    EXPECT_EQ(r.handle, -1) << row.name;
  }
  EXPECT_FALSE(dir.exists("absent"));  // never created
}

TEST(PosixHost, CreateFailsOnAMissingDirectoryOrADirectory) {
  TempDir dir;
  dir.write("plain", "x");
  mkdir(dir.at("sub").c_str(), 0700);
  PosixHost host;
  // Unlike a read open, a create keeps ENOENT for a missing directory. Nothing is lost by that: a
  // missing final file is no error here, and the errno map gives kPathNotFound for both ENOENT and
  // ENOTDIR on a create.
  EXPECT_EQ(host.open_write(dir.at("nodir/new")).error, ENOENT);
  EXPECT_EQ(host.open_write(dir.at("plain/new")).error, ENOTDIR);
  EXPECT_EQ(host.open_write(dir.at("sub")).error, EISDIR);
}

// The refusal comes at the first read and not at the open, so a caller must be ready for EISDIR
// from read_block on a handle that opened well.
TEST(PosixHost, DirectoryOpensForReadingAndItsReadFails) {
  TempDir dir;
  PosixHost host;
  const OpenResult r = host.open_read(dir.path(), Sharing::kDenyNone);
  ASSERT_EQ(r.error, 0);
  char buf[512];
  EXPECT_EQ(host.read_block(r.handle, buf, sizeof buf).error, EISDIR);
  EXPECT_EQ(host.close(r.handle), 0);
}

TEST(PosixHost, CharacterDeviceIsRefusedWithoutBeingOpened) {
  TempDir dir;
  dir.write("plain", "x");
  // In a child with no descriptor left to hand out, any open() fails with
  // EMFILE; a refusal with EACCES therefore came before any open.
  const int pid = fork();
  ASSERT_GE(pid, 0);
  // The child leaves through _exit on each path, so it neither runs TempDir's destructor on the
  // directory the parent still uses nor carries on as a second copy of the test program. Its exit
  // code names the step that failed.
  if (pid == 0) {
    PosixHost host;
    // With descriptors to spare the plain file opens. (This first call
    // also lets a sanitizer check the host's type while it can still make
    // its own descriptors.)
    const OpenResult spare = host.open_read(dir.at("plain"), Sharing::kDefault);
    if (spare.error != 0) _exit(10);
    host.close(spare.handle);
    struct rlimit none {
      0, 0
    };
    // Lowering the limit to 0 stops new descriptors from being handed out but leaves those already
    // open usable.
    if (setrlimit(RLIMIT_NOFILE, &none) != 0) _exit(11);
    // This control gives the next two checks their meaning: without proof that a real open now
    // fails with EMFILE, an EACCES could have come from an open that was tried.
    if (host.open_read(dir.at("plain"), Sharing::kDefault).error != EMFILE) _exit(12);
    if (host.open_read("/dev/zero", Sharing::kDefault).error != EACCES) _exit(13);
    if (host.open_read("/dev/null", Sharing::kDenyNone).error != EACCES) _exit(14);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10: plain file refused, 11: setrlimit, 12: limit not "
                                       "met, 13: /dev/zero, 14: /dev/null";
}

// The open after the look decides by what the descriptor holds, since the
// name may have been swapped in between: a device met there is refused and
// closed; a FIFO is opened without waiting for its writer.
TEST(PosixHost, TheOpenAfterTheLookGoesByWhatItOpened) {
  TempDir dir;
  dir.make_fifo("fifo");
  dir.write("plain", "x");
  const int lowest = dup(0);  // the number the next open gets
  ASSERT_GE(lowest, 0);
  close(lowest);
  FileKind kind = FileKind::kOther;
  EXPECT_EQ(open_for_reading("/dev/zero", &kind).error, EACCES);
  const OpenResult fifo = open_for_reading(dir.at("fifo"), &kind);
  ASSERT_EQ(fifo.error, 0);
  EXPECT_EQ(fifo.handle, lowest);
  EXPECT_EQ(kind, FileKind::kFifo);
  close(fifo.handle);
  const OpenResult plain = open_for_reading(dir.at("plain"), &kind);
  ASSERT_EQ(plain.error, 0);
  EXPECT_EQ(kind, FileKind::kRegular);
  close(plain.handle);
  EXPECT_EQ(open_for_reading(dir.at("none"), &kind).error, ENOENT);
}

// Parent and child may reach the FIFO in either order. If the parent is first, its read must wait
// for the writer and not take the lack of one as the end of the file.
TEST(PosixHost, FifoIsReadLikeAFile) {
  TempDir dir;
  dir.make_fifo("fifo");
  const int pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) _exit(feed_fifo(dir.at("fifo"), "line\r\n") ? 0 : 1);
  PosixHost host;
  const OpenResult r = host.open_read(dir.at("fifo"), Sharing::kDenyNone);
  ASSERT_EQ(r.error, 0);
  EXPECT_EQ(read_all(host, r.handle), "line\r\n");
  host.close(r.handle);
  int status = 0;
  // Collects the child, and its exit code shows that the feeding side succeeded as well.
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Linux's /dev/full fails each write with ENOSPC. The open itself must succeed, so the refusal of
// character devices seen for reading does not hold for this write open.
TEST(PosixHost, WriteToAFullDeviceFailsWithENOSPC) {
  PosixHost host;
  const OpenResult r = host.open_write("/dev/full");
  ASSERT_EQ(r.error, 0);
  const IoResult w = host.write(r.handle, "abc", 3);
  EXPECT_EQ(w.error, ENOSPC);
  EXPECT_EQ(w.count, 0u);
  host.close(r.handle);
}

TEST(PosixHost, BytesRoundTripUntranslatedInBlocksOf512) {
  TempDir dir;
  // Five rounds of 256 values make 1280 bytes and the tail adds 5, so 1285 bytes are read back as
  // 512 + 512 + 261, then 0 for the end.
  std::string bytes;
  for (int round = 0; round < 5; ++round) {
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  }
  bytes += "\r\n\n\r\x1a";  // line ends and the end mark stay as they are
  PosixHost host;
  const OpenResult w = host.open_write(dir.at("bytes"));
  ASSERT_EQ(w.error, 0);
  const IoResult written = host.write(w.handle, bytes.data(), bytes.size());
  EXPECT_EQ(written.error, 0);
  EXPECT_EQ(written.count, bytes.size());
  EXPECT_EQ(host.close(w.handle), 0);
  EXPECT_EQ(dir.read("bytes"), bytes);

  const OpenResult r = host.open_read(dir.at("bytes"), Sharing::kDefault);
  ASSERT_EQ(r.error, 0);
  std::vector<std::size_t> counts;
  EXPECT_EQ(read_all(host, r.handle, &counts), bytes);
  EXPECT_EQ(counts, (std::vector<std::size_t>{512, 512, 261, 0}));
  host.close(r.handle);
}

TEST(PosixHost, AWriteOpenMakesMode0666BeforeTheUmask) {
  TempDir dir;
  dir.write("old", "a longer old content");
  PosixHost host;
  // The umask belongs to the whole process, so it is put back before the first ASSERT, which could
  // leave the test early. Under 022 the mode 0666 becomes 0644; under 0 it stays 0666.
  const mode_t saved = umask(022);
  const OpenResult made = host.open_write(dir.at("new"));
  umask(0);
  const OpenResult open_mode = host.open_write(dir.at("open"));
  umask(saved);
  const OpenResult old = host.open_write(dir.at("old"));
  for (const OpenResult& r : {made, open_mode, old}) {
    ASSERT_EQ(r.error, 0);
    host.close(r.handle);
  }
  struct stat st {};
  stat(dir.at("new").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  stat(dir.at("open").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0666u);
}

// To a POSIX system a backslash is an ordinary character in a name. Unconverted, the first open
// would make a file with backslashes in its name beside the temporary directory, and reading
// sub/file.txt would not find the text.
TEST(PosixHost, BackslashSeparatesNames) {
  TempDir dir;
  mkdir(dir.at("sub").c_str(), 0700);
  PosixHost host;
  const OpenResult w = host.open_write(dir.path() + "\\sub\\file.txt");
  ASSERT_EQ(w.error, 0);
  host.write(w.handle, "ok", 2);
  host.close(w.handle);
  EXPECT_EQ(dir.read("sub/file.txt"), "ok");
  const OpenResult r = host.open_read(dir.path() + "/sub\\file.txt", Sharing::kDefault);
  ASSERT_EQ(r.error, 0);
  EXPECT_EQ(read_all(host, r.handle), "ok");
  host.close(r.handle);
}

// Declare it before the PosixHost in a test: locals are destroyed in reverse order, so the guard
// then puts things back after the host is gone.
struct SignalGuard {
  // Keeps the test process's own dispositions and signal mask across a
  // test (restore() leaves the interrupt signals blocked).
  SignalGuard() {
    // A null new action makes sigaction report the current disposition without changing it.
    for (int i = 0; i < 5; ++i) sigaction(kSignals[i], nullptr, &saved[i]);
    sigprocmask(SIG_SETMASK, nullptr, &mask);
  }
  ~SignalGuard() {
    // A signal raised while blocked is discarded (ignoring a pending
    // signal drops it) before the mask opens again.
    for (const int sig : kSignals) signal(sig, SIG_IGN);
    // The mask opens while the five signals are still ignored. Putting the saved dispositions back
    // first could let a pending signal meet its default action and kill the test process.
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    for (int i = 0; i < 5; ++i) sigaction(kSignals[i], &saved[i], nullptr);
  }
  // The three interrupt signals, then the two that arm() sets to be ignored. The literal 5 in the
  // loops and in saved must follow the length of this list.
  static constexpr int kSignals[5] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ};
  struct sigaction saved[5]{};
  sigset_t mask{};
};

void set_disposition(int sig, void (*handler)(int)) {
  struct sigaction act {};
  act.sa_handler = handler;
  sigemptyset(&act.sa_mask);
  sigaction(sig, &act, nullptr);
}

sighandler_t disposition(int sig) {
  struct sigaction now {};
  sigaction(sig, nullptr, &now);
  return now.sa_handler;
}

// A child whose interrupt signals have their default dispositions, and a
// PosixHost armed there, which `then` goes on with: the child exits with
// what `then` returns (3 when the host did not arm). Its PID, or -1.
int fork_armed(const std::function<int(PosixHost&)>& then) {
  const int pid = fork();
  if (pid != 0) return pid;
  for (const int s : {SIGINT, SIGTERM, SIGHUP}) set_disposition(s, SIG_DFL);
  PosixHost host;
  if (host.arm() != 0) _exit(3);
  _exit(then(host));
}

TEST(PosixHost, InterruptSignalIsTakenOnceAndRestoreGivesBackDispositions) {
  SignalGuard guard;
  // The test process may itself have been started with some of these ignored, and arm() leaves an
  // ignored SIGHUP alone, so the starting point is set by hand.
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) set_disposition(sig, SIG_DFL);
  set_disposition(SIGPIPE, SIG_DFL);
  PosixHost host;
  ASSERT_EQ(host.arm(), 0);
  // With these two ignored, a write to a broken pipe or past the file size limit returns EPIPE or
  // EFBIG instead of killing the process, so it can be reported as a failure.
  EXPECT_EQ(disposition(SIGPIPE), SIG_IGN);
  EXPECT_EQ(disposition(SIGXFSZ), SIG_IGN);
  EXPECT_EQ(host.take_interrupt(), 0);
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    raise(sig);
    EXPECT_EQ(host.take_interrupt(), sig) << sig;
    EXPECT_EQ(host.take_interrupt(), 0) << sig;
  }
  host.restore();
  // SIGXFSZ is left out because this test never set its starting disposition.
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    EXPECT_EQ(disposition(sig), SIG_DFL) << sig;
  }
}

// A program started under nohup has SIGHUP ignored and is expected to outlive the terminal, so
// arm() must not replace that with a handler.
TEST(PosixHost, SignalIgnoredAtStartStaysIgnored) {
  SignalGuard guard;
  set_disposition(SIGHUP, SIG_IGN);
  set_disposition(SIGINT, SIG_DFL);
  PosixHost host;
  ASSERT_EQ(host.arm(), 0);
  EXPECT_EQ(disposition(SIGHUP), SIG_IGN);
  raise(SIGHUP);
  EXPECT_EQ(host.take_interrupt(), 0);
  host.restore();
  EXPECT_EQ(disposition(SIGHUP), SIG_IGN);
  EXPECT_EQ(disposition(SIGINT), SIG_DFL);
}

TEST(PosixHost, TheFirstOfSeveralSignalsIsTheOneTaken) {
  SignalGuard guard;
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) set_disposition(sig, SIG_DFL);
  PosixHost host;
  ASSERT_EQ(host.arm(), 0);
  // SIGTERM is raised first although SIGINT has the lower number, so the result shows order of
  // arrival. The two later signals are dropped, not queued: the second take gives 0.
  raise(SIGTERM);
  raise(SIGINT);
  raise(SIGHUP);
  EXPECT_EQ(host.take_interrupt(), SIGTERM);
  EXPECT_EQ(host.take_interrupt(), 0);
  host.restore();
}

// Once the end has given the dispositions back, a signal stays blocked
// until the process exits: a run that has ended is not killed by it.
TEST(PosixHost, ASignalAfterTheEndDoesNotEndTheProcess) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    const int pid = fork_armed([sig](PosixHost& host) {
      host.restore();
      raise(sig);
      return 0;
    });
    ASSERT_GE(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "signal " << sig << ": ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  }
}

// A FIFO with no writer is opened at once; its read waits, and a signal
// ends that wait.
TEST(PosixHost, ASignalEndsTheWaitAtAFifo) {
  TempDir dir;
  dir.make_fifo("fifo");
  const int pid = fork_armed([&dir](PosixHost& host) {
    const OpenResult r = host.open_read(dir.at("fifo"), Sharing::kDenyNone);
    if (r.error != 0) return 4;
    char buffer[512];
    const IoResult read = host.read_block(r.handle, buffer, sizeof buffer);
    return read.error == EINTR && host.take_interrupt() == SIGTERM ? 0 : 5;
  });
  ASSERT_GE(pid, 0);
  ASSERT_TRUE(wait_sleeping(pid));
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << (WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status));
}

// Two paths name the same file when device and inode both match, as an inode number is unique only
// within one file system. The soft link must give the identity of its target, so identify follows
// links.
TEST(PosixHost, IdentifyTellsKindsAndLinksToTheSameFile) {
  TempDir dir;
  dir.write("log", "x");
  dir.make_fifo("fifo");
  ASSERT_EQ(link(dir.at("log").c_str(), dir.at("hard").c_str()), 0);
  ASSERT_EQ(symlink("log", dir.at("soft").c_str()), 0);
  PosixHost host;
  const FileIdentity log = host.identify(dir.at("log"));
  ASSERT_EQ(log.error, 0);
  EXPECT_EQ(log.kind, FileKind::kRegular);
  for (const char* other : {"hard", "soft"}) {
    const FileIdentity id = host.identify(dir.at(other));
    EXPECT_EQ(id.error, 0) << other;
    EXPECT_EQ(id.device, log.device) << other;
    EXPECT_EQ(id.inode, log.inode) << other;
  }
  EXPECT_EQ(host.identify(dir.at("fifo")).kind, FileKind::kFifo);
  EXPECT_EQ(host.identify(dir.path()).kind, FileKind::kDirectory);
  EXPECT_EQ(host.identify("/dev/null").kind, FileKind::kDevice);
  EXPECT_EQ(host.identify(dir.at("absent")).error, ENOENT);
  EXPECT_FALSE(dir.exists("absent"));
}

// Opening and cutting are separate steps, so a caller can look at the open file through
// identify_open before its old content is lost.
TEST(PosixHost, AWriteOpenCutsNothingUntilTruncateAndSaysWhatItMade) {
  TempDir dir;
  dir.write("old", "yesterday\r\n");
  PosixHost host;
  const OpenResult old = host.open_write(dir.at("old"));
  ASSERT_EQ(old.error, 0);
  EXPECT_FALSE(old.created);
  EXPECT_EQ(dir.read("old"), "yesterday\r\n");
  const FileIdentity by_name = host.identify(dir.at("old"));
  const FileIdentity by_handle = host.identify_open(old.handle);
  EXPECT_EQ(by_handle.kind, FileKind::kRegular);
  EXPECT_EQ(by_handle.device, by_name.device);
  EXPECT_EQ(by_handle.inode, by_name.inode);
  EXPECT_EQ(host.truncate(old.handle), 0);
  EXPECT_EQ(dir.read("old"), "");
  host.close(old.handle);

  const OpenResult fresh = host.open_write(dir.at("new"));
  ASSERT_EQ(fresh.error, 0);
  EXPECT_TRUE(fresh.created);
  host.close(fresh.handle);
  // A link to nothing makes the file where it points.
  ASSERT_EQ(symlink(dir.at("target").c_str(), dir.at("link").c_str()), 0);
  // Exclusive creation fails on a symbolic link even when it points to nothing, so that alone
  // could not answer created here; the host must still say true, because the target did not exist
  // before.
  const OpenResult through = host.open_write(dir.at("link"));
  ASSERT_EQ(through.error, 0);
  EXPECT_TRUE(through.created);
  host.close(through.handle);
  EXPECT_TRUE(dir.exists("target"));
}

TEST(PosixHost, EveryDeviceIsRefusedUnopened) {
  PosixHost host;
  // Stands before the mknod step because GTEST_SKIP returns from the test: where device nodes
  // cannot be made, usually for want of privilege, this check has already run.
  EXPECT_EQ(host.open_read("/dev/zero", Sharing::kDenyNone).error, EACCES);
  TempDir dir;
  // A block device node (a loop device's numbers): refused by its look,
  // whether or not the device behind it exists.
  if (mknod(dir.at("disk").c_str(), S_IFBLK | 0600, makedev(7, 0)) != 0) {
    GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
  }
  EXPECT_EQ(host.identify(dir.at("disk")).kind, FileKind::kDevice);
  EXPECT_EQ(host.open_read(dir.at("disk"), Sharing::kDenyNone).error, EACCES);
}

}  // namespace
}  // namespace mirzel::testing
