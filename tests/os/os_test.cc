// The OS layer against the real system: descriptors, whole writes through
// a pipe that a signal cuts short, the standard descriptors of a child,
// users, identities, and files replaced whole, one or several together.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "os/descriptor.h"
#include "os/file_identity.h"
#include "os/heritage.h"
#include "os/new_file.h"
#include "os/path_place.h"
#include "os/regular_file.h"
#include "os/standard_descriptors.h"
#include "os/users.h"
#include "os/write_all.h"
#include "support/binary_run.h"

namespace mirzel::testing {
namespace {

bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(Descriptor, ClosesOnceWhereverItIsMovedAndReportsTheClose) {
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const int read_end = pipe_fds[0];
  {
    Descriptor a(read_end);
    Descriptor b(std::move(a));
    EXPECT_FALSE(a.valid());
    Descriptor c;
    c = std::move(b);
    EXPECT_EQ(c.get(), read_end);
    EXPECT_TRUE(is_open(read_end));
  }
  EXPECT_FALSE(is_open(read_end));

  Descriptor w(pipe_fds[1]);
  EXPECT_EQ(w.close(), 0);
  EXPECT_FALSE(w.valid());
  EXPECT_FALSE(is_open(pipe_fds[1]));
  // Nothing to close, or a number someone else closed: the close says so.
  EXPECT_EQ(w.close(), EBADF);
  Descriptor stale(pipe_fds[1]);
  EXPECT_EQ(stale.close(), EBADF);
}

TEST(WriteAll, TellsWhatTheFileTookAndWhyItStopped) {
  const Written full = write_all(Descriptor(::open("/dev/full", O_WRONLY)).get(), "abc");
  EXPECT_EQ(full.error, ENOSPC);
  EXPECT_EQ(full.taken, 0u);

  int p[2];
  ASSERT_EQ(::pipe2(p, O_NONBLOCK), 0);
  const Descriptor in(p[0]), out(p[1]);
  const int room = ::fcntl(out.get(), F_SETPIPE_SZ, 4096);
  ASSERT_GT(room, 0);
  const Written part = write_all(out.get(), std::string(3 * room, 'x'));
  EXPECT_EQ(part.error, EAGAIN);
  EXPECT_EQ(part.taken, static_cast<std::size_t>(room));
}

std::atomic<bool> g_signalled{false};
extern "C" void note_signal(int) { g_signalled.store(true); }
bool signalled() { return g_signalled.load(); }

// A blocking pipe with room for part of the bytes, and a signal while the
// write waits for the rest: with `stop` asked, the write ends with EINTR
// and what was taken; without, it goes on once a reader drains the pipe.
TEST(WriteAll, ASignalThatCutsAWriteShortEndsItOnlyWhenAsked) {
  struct sigaction act {
  }, old{};
  act.sa_handler = note_signal;  // no SA_RESTART: the write is cut short
  sigemptyset(&act.sa_mask);
  ASSERT_EQ(::sigaction(SIGALRM, &act, &old), 0);
  for (const bool ask : {true, false}) {
    SCOPED_TRACE(ask ? "stop asked" : "no stop");
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    Descriptor in(p[0]), out(p[1]);
    const int room = ::fcntl(out.get(), F_SETPIPE_SZ, 4096);
    ASSERT_GT(room, 0);
    const std::string bytes(8 * room, 'y');
    g_signalled.store(false);
    // Again and again, so that one that comes before the write waits is
    // followed by one that cuts it short.
    struct itimerval ticks {};
    ticks.it_value.tv_usec = 50 * 1000;
    ticks.it_interval.tv_usec = 50 * 1000;
    ASSERT_EQ(::setitimer(ITIMER_REAL, &ticks, nullptr), 0);
    // The reader drains the pipe only after a signal; a stopped writer
    // closes its end, and the reader gets only what it took.
    std::thread reader([&] {
      std::string got;
      char block[4096];
      for (int ms = 0; !signalled() && ms < 5000; ++ms) ::usleep(1000);
      for (ssize_t n; (n = ::read(in.get(), block, sizeof block)) > 0;) got.append(block, n);
      EXPECT_EQ(got.size(), ask ? static_cast<std::size_t>(room) : bytes.size());
    });
    const Written w = write_all(out.get(), bytes, ask ? signalled : nullptr);
    const struct itimerval off {};
    ::setitimer(ITIMER_REAL, &off, nullptr);
    out.close();
    reader.join();
    EXPECT_TRUE(signalled());
    EXPECT_EQ(w.error, ask ? EINTR : 0);
    EXPECT_EQ(w.taken, ask ? static_cast<std::size_t>(room) : bytes.size());
  }
  ::sigaction(SIGALRM, &old, nullptr);
}

// The identity of what stands at 0, 1 and 2 of a child after it closed
// those that `closed` names and filled them: a bit each when it is
// /dev/null, 8 when fd 1 stayed what it was.
int fill_in_child(const std::vector<int>& closed) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    // A pipe on all three first, whatever the test was started with.
    int p[2];
    if (::pipe(p) != 0) ::_exit(101);
    for (int fd = 0; fd <= 2; ++fd) ::dup2(p[1], fd);
    const FileIdentity before = identify_descriptor(1);
    for (const int fd : closed) ::close(fd);
    if (fill_standard_descriptors() != 0) ::_exit(100);
    const FileIdentity null = identify_path("/dev/null");
    int code = 0;
    for (int fd = 0; fd <= 2; ++fd) {
      if (same_file(identify_descriptor(fd), null) &&
          (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDWR) {
        code |= 1 << fd;
      }
    }
    if (same_file(identify_descriptor(1), before)) code |= 8;
    ::_exit(code);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(StandardDescriptors, OnlyTheClosedOnesGetDevNull) {
  EXPECT_EQ(fill_in_child({}), 8);
  EXPECT_EQ(fill_in_child({0, 2}), 1 | 4 | 8);
  EXPECT_EQ(fill_in_child({0, 1, 2}), 1 | 2 | 4);
  EXPECT_EQ(fill_in_child({1}), 2);
}

TEST(Users, NamesAndNumbers) {
  const std::optional<User> root = user_with_id(0);
  ASSERT_TRUE(root);
  EXPECT_EQ(root->name, "root");
  const std::optional<User> by_name = user_named("root");
  ASSERT_TRUE(by_name);
  EXPECT_EQ(by_name->uid, 0u);
  EXPECT_EQ(user_name(0), "root");
  EXPECT_FALSE(user_named("no-such-user-of-mirzel"));
  // A number the password database does not know is shown as such.
  EXPECT_EQ(user_name(3999999999u), "uid 3999999999");
}

TEST(Users, LinesOfThePasswordAndGroupFiles) {
  struct PasswdCase {
    const char* line;
    bool user;
    const char* name;
    uid_t uid;
    gid_t gid;
  };
  for (const PasswdCase& c : std::initializer_list<PasswdCase>{
           {"bbs:x:1001:1002:Board,,,:/srv/bbs:/bin/sh", true, "bbs", 1001, 1002},
           {"  bbs:x:0:0", true, "bbs", 0, 0},  // four fields are enough
           {"big:x:4294967295:1:::", true, "big", 4294967295u, 1},
           {"# bbs:x:1001:1002::/:/bin/sh", false, "", 0, 0},
           {"", false, "", 0, 0},
           {"bbs:x:1001", false, "", 0, 0},
           {"bbs:x::1002::/:/bin/sh", false, "", 0, 0},
           {"bbs:x:10o1:1002::/:/bin/sh", false, "", 0, 0},
           {"bbs:x:-1:1002::/:/bin/sh", false, "", 0, 0},
           {"bbs:x:4294967296:1::/:/bin/sh", false, "", 0, 0},
           {":x:1001:1002::/:/bin/sh", false, "", 0, 0},
           {"+bbs::0:0:::", false, "", 0, 0},  // the NIS marks of the compat format
           {"-bbs::0:0:::", false, "", 0, 0},
       }) {
    SCOPED_TRACE(c.line);
    const std::optional<User> user = passwd_entry(c.line);
    ASSERT_EQ(user.has_value(), c.user);
    if (!user) continue;
    EXPECT_EQ(user->name, c.name);
    EXPECT_EQ(user->uid, c.uid);
    EXPECT_EQ(user->gid, c.gid);
  }

  struct GroupCase {
    const char* line;
    std::optional<gid_t> gid;
  };
  for (const GroupCase& c : std::initializer_list<GroupCase>{
           {"dialout:x:20:bbs", 20},
           {"dialout:x:20:root,bbs,sysop", 20},
           {"dialout:x:20:bbsop,bb,xbbs", std::nullopt},  // names, not parts of names
           {"dialout:x:20:", std::nullopt},
           {"dialout:x:20", std::nullopt},
           {"dialout:x:2o:bbs", std::nullopt},
           {"#dialout:x:20:bbs", std::nullopt},
       }) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(group_with_member(c.line, "bbs"), c.gid);
  }
}

TEST(Users, ASwitchedProcessHasTheUsersGroupsAndNoWayBack) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: only root becomes another user";
  const std::optional<User> nobody = user_named("nobody");
  if (!nobody) GTEST_SKIP() << "this system has no user nobody";
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (switch_to_user(*nobody) != 0) ::_exit(1);
    gid_t groups[64];
    const int n = ::getgroups(64, groups);
    for (int i = 0; i < n; ++i) {
      if (groups[i] == 0) ::_exit(2);
    }
    if (::geteuid() != nobody->uid || ::getegid() != nobody->gid || ::setuid(0) == 0) ::_exit(3);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(FileIdentity, KindsAndTheSameFileThroughLinks) {
  TempDir dir;
  dir.write("file", "x");
  dir.write("other", "x");
  dir.make_fifo("fifo");
  ASSERT_EQ(::link(dir.at("file").c_str(), dir.at("hard").c_str()), 0);
  ASSERT_EQ(::symlink("file", dir.at("soft").c_str()), 0);
  const Descriptor socket_fd(::socket(AF_UNIX, SOCK_STREAM, 0));
  struct sockaddr_un address {};
  address.sun_family = AF_UNIX;
  const std::string socket_path = dir.at("socket");
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  socket_path.copy(address.sun_path, socket_path.size());
  ASSERT_EQ(::bind(socket_fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  const struct {
    std::string path;
    FileKind kind;
  } kinds[] = {{dir.at("file"), FileKind::kRegular}, {dir.at("soft"), FileKind::kRegular},
               {dir.at("fifo"), FileKind::kFifo},    {dir.path(), FileKind::kDirectory},
               {"/dev/null", FileKind::kDevice},     {socket_path, FileKind::kOther}};
  for (const auto& k : kinds) {
    const FileIdentity id = identify_path(k.path.c_str());
    EXPECT_EQ(id.error, 0) << k.path;
    EXPECT_EQ(id.kind, k.kind) << k.path;
  }
  EXPECT_EQ(identify_path(dir.at("missing").c_str()).error, ENOENT);

  const FileIdentity file = identify_path(dir.at("file").c_str());
  EXPECT_TRUE(same_file(file, identify_path(dir.at("hard").c_str())));
  EXPECT_TRUE(same_file(file, identify_path(dir.at("soft").c_str())));
  EXPECT_FALSE(same_file(file, identify_path(dir.at("other").c_str())));
  const Descriptor open_file(::open(dir.at("soft").c_str(), O_RDONLY));
  EXPECT_TRUE(same_file(file, identify_descriptor(open_file.get())));
  EXPECT_EQ(identify_descriptor(-1).error, EBADF);
}

// What open_regular opens: a regular file (through a link), nothing else.
TEST(RegularFile, OpensARegularFileAndRefusesTheRest) {
  TempDir dir;
  dir.write("file", "abc");
  dir.make_fifo("fifo");
  ASSERT_EQ(::symlink("file", dir.at("soft").c_str()), 0);
  const struct {
    std::string path;
    int error;
    bool not_regular;
  } cases[] = {{dir.at("file"), 0, false},        {dir.at("soft"), 0, false},
               {dir.path(), EISDIR, true},        {dir.at("fifo"), EINVAL, true},
               {"/dev/null", EINVAL, true},       {dir.at("missing"), ENOENT, false},
               {dir.at("file/x"), ENOTDIR, false}};
  for (const auto& c : cases) {
    const RegularFile f = open_regular(c.path.c_str());
    EXPECT_EQ(f.error, c.error) << c.path;
    EXPECT_EQ(f.not_regular, c.not_regular) << c.path;
    EXPECT_EQ(f.fd.valid(), c.error == 0) << c.path;
    if (c.error == 0) {
      EXPECT_EQ(f.st.st_size, 3) << c.path;
    }
  }
}

TEST(NewFile, TakesTheNameWholeAndLeavesNothingElse) {
  TempDir dir;
  dir.write("out", "old");
  ASSERT_EQ(::link(dir.at("out").c_str(), dir.at("kept").c_str()), 0);
  const Descriptor d(::open(dir.path().c_str(), O_PATH | O_DIRECTORY));
  {
    NewFile file(d.get(), temporary_name("out", "test"), WhileNamed::kHoldSignals);
    ASSERT_EQ(file.error(), 0);
    struct stat st {};
    ASSERT_EQ(::fstat(file.fd(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(write_all(file.fd(), "new").error, 0);
    // Until it is put in place the directory shows it at most under its
    // temporary name (a file system without unnamed files).
    const std::vector<std::string> shown =
        file.named() ? std::vector<std::string>{".out.test", "kept", "out"}
                     : std::vector<std::string>{"kept", "out"};
    EXPECT_EQ(dir.list(), shown);
    EXPECT_EQ(dir.read("out"), "old");
    EXPECT_EQ(file.put_in_place("out"), 0);
    EXPECT_EQ(file.fd(), -1);
  }
  EXPECT_EQ(dir.read("out"), "new");
  EXPECT_EQ(dir.read("kept"), "old");  // the old file, whole, under its other name
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"kept", "out"}));

  {
    NewFile dropped(d.get(), temporary_name("out", "test"), WhileNamed::kHoldSignals);
    write_all(dropped.fd(), "never");
  }
  EXPECT_EQ(dir.read("out"), "new");
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"kept", "out"}));
}

TEST(NewFile, ReplacesALinkItselfClearsALeftoverAndFailsClean) {
  TempDir dir;
  dir.write("target", "theirs");
  ASSERT_EQ(::symlink("target", dir.at("link").c_str()), 0);
  // What a replace killed between its link and its rename leaves.
  dir.write(".link.test", "left over");
  const Descriptor d(::open(dir.path().c_str(), O_PATH | O_DIRECTORY));
  NewFile file(d.get(), temporary_name("link", "test"), WhileNamed::kHoldSignals);
  write_all(file.fd(), "mine");
  EXPECT_EQ(file.put_in_place("link"), 0);
  struct stat st {};
  ASSERT_EQ(::lstat(dir.at("link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(dir.read("link"), "mine");
  EXPECT_EQ(dir.read("target"), "theirs");
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"link", "target"}));

  // A directory is never replaced by a file; no name is left behind.
  ASSERT_EQ(::mkdir(dir.at("sub").c_str(), 0755), 0);
  NewFile refused(d.get(), temporary_name("sub", "test"), WhileNamed::kHoldSignals);
  EXPECT_EQ(refused.put_in_place("sub"), EISDIR);
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"link", "sub", "target"}));

  const Descriptor missing(::open(dir.at("sub").c_str(), O_PATH | O_DIRECTORY));
  ASSERT_EQ(::rmdir(dir.at("sub").c_str()), 0);
  NewFile nowhere(missing.get(), temporary_name("x", "test"), WhileNamed::kHoldSignals);
  EXPECT_NE(nowhere.error(), 0);
  EXPECT_EQ(nowhere.fd(), -1);
  EXPECT_EQ(nowhere.put_in_place("x"), nowhere.error());
}

// Without /proc and without the privilege that links a descriptor by
// itself (CAP_DAC_READ_SEARCH), an unnamed file cannot be given a name: its
// bytes, mode and owner go to a file of the temporary name, which takes
// the place. In a child with a mount namespace of its own.
TEST(NewFile, AnUnnamedFileThatCannotBeLinkedIsCopiedIntoPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: a mount namespace of its own";
  TempDir dir;
  dir.write("out", "old");
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::umount2("/proc", MNT_DETACH) != 0) {
      ::_exit(77);
    }
    const Descriptor d(::open(dir.path().c_str(), O_PATH | O_DIRECTORY));
    NewFile file(d.get(), temporary_name("out", "test"), WhileNamed::kHoldSignals);
    if (file.error() != 0 || file.named()) ::_exit(1);
    if (write_all(file.fd(), "new bytes").error != 0 || ::fchmod(file.fd(), 0640) != 0) ::_exit(2);
    // Dropped after the making: a kernel that lets the opener's own
    // credentials link the file (Linux 6.10 on) sees other ones now.
    struct __user_cap_header_struct header {
      _LINUX_CAPABILITY_VERSION_3, 0
    };
    struct __user_cap_data_struct caps[2]{};
    if (::syscall(SYS_capget, &header, caps) != 0) ::_exit(77);
    caps[0].effective &= ~(1u << CAP_DAC_READ_SEARCH);
    if (::syscall(SYS_capset, &header, caps) != 0) ::_exit(77);
    ::_exit(file.put_in_place("out") == 0 ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace or capabilities to drop here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not made unnamed, 2: not written, 3: not put in place";
  EXPECT_EQ(dir.read("out"), "new bytes");
  struct stat st {};
  ASSERT_EQ(::stat(dir.at("out").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(dir.list(), std::vector<std::string>{"out"});
}

TEST(NewFile, ResolvePlaceFollowsTheLastNamesLinksAsAnOpenDoes) {
  TempDir dir;
  ASSERT_EQ(::mkdir(dir.at("sub").c_str(), 0755), 0);
  dir.write("sub/file", "x");
  const struct {
    std::string link, target;
  } links[] = {{"direct", "sub/file"},  {"chain", "direct"}, {"sub/back", "../direct"},
               {"dangling", "sub/new"}, {"loop", "loop"},    {"to_dir", "sub/"},
               {"nowhere", "gone/file"}};
  for (const auto& l : links) ASSERT_EQ(::symlink(l.target.c_str(), dir.at(l.link).c_str()), 0);
  const struct {
    std::string path;
    int error;
    std::string directory, name;  // the directory as seen from dir
  } cases[] = {
      {"plain", 0, ".", "plain"},  {"sub/file", 0, "sub", "file"}, {"direct", 0, "sub", "file"},
      {"chain", 0, "sub", "file"}, {"sub/back", 0, "sub", "file"}, {"dangling", 0, "sub", "new"},
      {"loop", ELOOP, "", ""},     {"to_dir", EISDIR, "", ""},     {"sub/", EISDIR, "", ""},
      {"nowhere", ENOENT, "", ""}, {"gone/file", ENOENT, "", ""},  {"sub/file/x", ENOTDIR, "", ""},
  };
  const FileIdentity top = identify_path(dir.path().c_str());
  const FileIdentity sub = identify_path(dir.at("sub").c_str());
  for (const auto& c : cases) {
    Descriptor d;
    std::string name;
    EXPECT_EQ(resolve_place(dir.at(c.path), d, name), c.error) << c.path;
    if (c.error != 0) continue;
    EXPECT_EQ(name, c.name) << c.path;
    EXPECT_TRUE(same_file(identify_descriptor(d.get()), c.directory == "." ? top : sub)) << c.path;
  }
}

TEST(NewFile, TakeAfterGivesModeAndWhatOwnerThisUserMay) {
  TempDir dir;
  dir.write("new", "");
  const Descriptor fd(::open(dir.at("new").c_str(), O_RDWR));
  const bool root = ::geteuid() == 0;
  // As root the owner first, then the mode: the set-user-id bit stays.
  const Heritage h{04751, 65534, 65534};
  EXPECT_EQ(take_after(fd.get(), h), 0);
  struct stat st {};
  ASSERT_EQ(::fstat(fd.get(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 04751u);
  EXPECT_EQ(st.st_uid, root ? 65534u : ::geteuid());
  EXPECT_EQ(st.st_gid, root ? 65534u : ::getegid());
}

// Names in `dir` of new files that were never put in place.
std::vector<std::string> strays(const TempDir& dir) {
  std::vector<std::string> found;
  for (const std::string& n : dir.list()) {
    if (n.rfind(".t-", 0) == 0) found.push_back(n);
  }
  return found;
}

TEST(PutInPlace, SeveralFilesTakeTheirNamesInOrderAndNoneIsLeftUnderATemporaryName) {
  TempDir dir;
  dir.write("a", "old a");
  dir.write("b", "old b");
  ASSERT_EQ(::mkdir(dir.at("sub").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(dir.at("gone").c_str(), 0755), 0);
  const Descriptor d(::open(dir.path().c_str(), O_PATH | O_DIRECTORY));
  const Descriptor gone(::open(dir.at("gone").c_str(), O_PATH | O_DIRECTORY));
  const std::string a = "a", b = "b", sub = "sub", x = "x";
  auto made = [&](int in, const char* bytes) {
    auto f = std::make_unique<NewFile>(in, RandomName{".t-"}, WhileNamed::kLetSignalsIn);
    EXPECT_EQ(f->error(), 0);
    EXPECT_EQ(write_all(f->fd(), bytes).error, 0);
    return f;
  };
  {
    const auto fa = made(d.get(), "new a"), fb = made(d.get(), "new b");
    const Placing both[] = {{fa.get(), &a}, {fb.get(), &b}};
    const Placed placed = put_in_place(both, 2);
    EXPECT_EQ(placed.error, 0);
    // Put in place once: never again.
    EXPECT_EQ(put_in_place(both, 1).error, EBADF);
  }
  EXPECT_EQ(dir.read("a"), "new a");
  EXPECT_EQ(dir.read("b"), "new b");
  EXPECT_EQ(strays(dir), std::vector<std::string>{});

  // The second cannot be named (its directory is gone): neither takes its
  // name.
  {
    const auto fa = made(d.get(), "newer a"), fx = made(gone.get(), "x");
    ASSERT_EQ(::rmdir(dir.at("gone").c_str()), 0);
    const Placing both[] = {{fa.get(), &a}, {fx.get(), &x}};
    const Placed placed = put_in_place(both, 2);
    EXPECT_EQ(placed.error, ENOENT);
    EXPECT_EQ(placed.failed, 1u);
    EXPECT_FALSE(placed.flushing);
  }
  EXPECT_EQ(dir.read("a"), "new a");
  EXPECT_EQ(strays(dir), std::vector<std::string>{});

  // The second's rename is refused (a directory stands there): the first
  // has its name, the second none.
  {
    const auto fa = made(d.get(), "newest a"), fs = made(d.get(), "sub");
    const Placing both[] = {{fa.get(), &a}, {fs.get(), &sub}};
    const Placed placed = put_in_place(both, 2);
    EXPECT_EQ(placed.error, EISDIR);
    EXPECT_EQ(placed.failed, 1u);
  }
  EXPECT_EQ(dir.read("a"), "newest a");
  EXPECT_EQ(strays(dir), std::vector<std::string>{});
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"a", "b", "sub"}));
}

TEST(NewFile, PlaceOfAPath) {
  const struct {
    std::string path, directory, base;
  } cases[] = {{"out.html", ".", "out.html"},
               {"a/b/out", "a/b/", "out"},
               {"/out", "/", "out"},
               {"a/", "a/", ""}};
  for (const auto& c : cases) {
    const NamePlace p = place_of(c.path);
    EXPECT_EQ(p.directory, c.directory) << c.path;
    EXPECT_EQ(p.base, c.base) << c.path;
  }
}

}  // namespace
}  // namespace mirzel::testing
