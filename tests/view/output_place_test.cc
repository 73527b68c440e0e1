// -o OUT puts the view's file only where a file of its own belongs: a new
// name or a regular file that is none of its inputs and none of a board's
// own files. Anything else is refused with the reason, and left as it was.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/binary_run.h"
#include "support/tool_run.h"
#include "view/view_support.h"

namespace mirzel::testing {
namespace {

// What stands at `path` (links not followed), to tell it unchanged.
std::string what_is_at(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return "missing";
  std::string what = std::to_string(st.st_mode);
  what.append(" ").append(std::to_string(st.st_ino));
  if (S_ISREG(st.st_mode)) what.append(" ").append(read_bytes(path));
  return what;
}

void make_socket(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  path.copy(address.sun_path, path.size());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
  close(fd);
}

TEST(ViewOutput, RefusedForWhatIsNoFileOfItsOwn) {
  TempDir dir;
  run_examples(dir);  // a board: MIRZEL.CFG, its logs and bulletins
  ASSERT_EQ(mkdir(dir.at("web").c_str(), 0755), 0);
  dir.write("web/keep.txt", "the web server's\r\n");
  ASSERT_EQ(symlink("keep.txt", dir.at("web/link.html").c_str()), 0);
  dir.make_fifo("web/fifo");
  make_socket(dir.at("web/socket"));
  ASSERT_EQ(mkdir(dir.at("web/sub").c_str(), 0755), 0);
  ASSERT_EQ(link(dir.at("netstat.ans").c_str(), dir.at("web/hard.ans").c_str()), 0);
  // A second board in web/, whose one log is web/feed.log.
  dir.write("web/MIRZEL.CFG",
            "1\r\n2\r\n3\r\ntop\r\nbottom\r\nX\r\nnet.msg\r\n\r\n9\r\n"
            "Feed\r\nfeed.log\r\nP\r\n\r\n\r\n");
  dir.write("web/feed.log", "Mail run complete Mon Dec 21 02:15:07 2026\r\n");
  // A log the mailer has not written yet is the board's all the same.
  ASSERT_EQ(unlink(dir.at("LOGS/TIDEWATR.LOG").c_str()), 0);

  const std::string kOnlyRegular =
      "; -o makes a new file or replaces a regular one, never anything else";
  struct Case {
    std::string out;   // as given, from the board directory
    std::string what;  // what the error says of it
    std::string cwd = "";
  };
  const Case cases[] = {
      {"web/link.html", "it is a symbolic link" + kOnlyRegular},
      {"web/fifo", "it is a FIFO" + kOnlyRegular},
      {"web/socket", "it is a socket" + kOnlyRegular},
      {"web/sub", "it is a directory" + kOnlyRegular},
      {"netstat.ans", "it is a file this view reads"},
      {"web/hard.ans", "it is a file this view reads"},
      {"MIRZEL.CFG", "it is the board's MIRZEL.CFG"},
      {dir.at("MIRZEL.CFG"), "it is the board's MIRZEL.CFG", dir.at("web")},
      {"LOGS/HARBOR.LOG", "it is the log of network 1 in MIRZEL.CFG"},
      {"./LOGS/../LOGS/LAKESIDE.LOG", "it is the log of network 2 in MIRZEL.CFG"},
      {"LOGS/TIDEWATR.LOG", "it is the log of network 4 in MIRZEL.CFG"},
      {"web/feed.log", "it is the log of network 1 in the MIRZEL.CFG of its directory"},
  };
  for (const Case& c : cases) {
    const std::string cwd = c.cwd.empty() ? dir.path() : c.cwd;
    const std::string target = c.out[0] == '/' ? c.out : cwd + "/" + c.out;
    const std::string before = what_is_at(target);
    const std::vector<std::string> names = dir.list();
    for (const char* form : {"--to=ctrl-a", "--color=never"}) {
      const CommandResult r =
          run_command({view_binary(), form, "-o", c.out, dir.at("netstat.ans")}, in_dir(cwd));
      EXPECT_EQ(r.status, 1) << c.out << " " << form;
      EXPECT_EQ(r.err, "mirzel-view: " + c.out + ": not written: " + c.what + "\n") << c.out;
      EXPECT_EQ(r.out, "") << c.out;
      EXPECT_EQ(what_is_at(target), before) << c.out << ": replaced";
      EXPECT_EQ(dir.list(), names) << c.out;
    }
  }
  EXPECT_EQ(dir.read("web/keep.txt"), "the web server's\r\n");

  // A new name and a regular file of no board are written, "-" is
  // standard output.
  for (const char* out : {"web/new.msg", "web/keep.txt"}) {
    const CommandResult r = run_command(
        {view_binary(), "--to=ctrl-a", "-o", out, dir.at("netstat.ans")}, in_dir(dir.path()));
    EXPECT_EQ(r.status, 0) << out << r.err;
    EXPECT_EQ(dir.read(out).substr(0, 2), "\x01N") << out;
  }
  const CommandResult dash =
      run_command({view_binary(), "--to=text", "-o", "-", dir.at("netstat.ans")});
  EXPECT_EQ(dash.status, 0) << dash.err;
  EXPECT_NE(dash.out.find("Network  Statistics"), std::string::npos);
}

// A device node, made in a mount namespace of the test's own on a tmpfs
// there: the machine's /dev is never touched.
// OUT takes the export's name only once the export is on the disk: where
// the disk cannot take it (fsync fails), OUT stays as it was and the view
// says why.
TEST(ViewOutput, AnExportTheDiskCannotTakeLeavesOutAsItWas) {
  TempDir dir;
  run_examples(dir);
  dir.write("out.txt", "yesterday's\r\n");
  const std::vector<std::string> names = dir.list();
  std::vector<std::string> argv = refusing({"--no-fsync"});
  argv.insert(argv.end(),
              {view_binary(), "--to=text", "-o", dir.at("out.txt"), dir.at("netstat.ans")});
  const CommandResult r = run_command(argv);
  if (r.status == 77) GTEST_SKIP() << r.err;
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(dir.at("out.txt") + ": Input/output error"), std::string::npos) << r.err;
  EXPECT_EQ(dir.read("out.txt"), "yesterday's\r\n");
  EXPECT_EQ(dir.list(), names);
}

TEST(ViewOutput, RefusedForADevice) {
  if (geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
  if (!private_mounts_here()) {
    GTEST_SKIP() << "no mount namespace of its own: unshare -m fails here (a chroot?)";
  }
  TempDir dir;
  dir.write("x.asc", "hi\r\n");
  const std::string script =
      "mount -t tmpfs none \"$1\" || exit 77; mknod \"$1/null\" c 1 3 || exit 77; "
      "\"$2\" --to=text -o \"$1/null\" \"$3\"; echo \"status $?\"; "
      "[ -c \"$1/null\" ] && echo 'still a device'";
  ASSERT_EQ(mkdir(dir.at("mnt").c_str(), 0755), 0);
  const CommandResult r =
      run_command({"unshare", "--mount", "--propagation", "private", "sh", "-c", script, "sh",
                   dir.at("mnt"), view_binary(), dir.at("x.asc")});
  if (r.status == 77 || r.err.find("unshare failed") != std::string::npos) {
    GTEST_SKIP() << "no private mount namespace here: " << r.err;
  }
  EXPECT_EQ(r.out, "status 1\nstill a device\n");
  EXPECT_EQ(r.err, "mirzel-view: " + dir.at("mnt/null") +
                       ": not written: it is a device; -o makes "
                       "a new file or replaces a regular one, never anything else\n");
}

// A board's MIRZEL.CFG that is a link to a device (a board's user may
// plant one) is passed over unopened when -o looks for the board's logs:
// a serial line, a tape or a watchdog acts on the open itself. The device
// is made on a tmpfs in a mount namespace of a child of the test, which
// watches it for opens (inotify) while mirzel-view runs in that directory.
TEST(ViewOutput, ABoardsMirzelCfgLinkedToADeviceIsNotOpened) {
  if (geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
  TempDir dir;
  dir.write("x.asc", "hi\r\n");
  ASSERT_EQ(mkdir(dir.at("mnt").c_str(), 0755), 0);
  const std::string mnt = dir.at("mnt"), view = view_binary(), input = dir.at("x.asc");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) ||
        mount("none", mnt.c_str(), "tmpfs", 0, nullptr) != 0 ||
        mknod((mnt + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
        symlink("null", (mnt + "/MIRZEL.CFG").c_str()) != 0 || chdir(mnt.c_str()) != 0) {
      _exit(77);
    }
    const int watch = inotify_init1(IN_NONBLOCK);
    if (watch < 0 || inotify_add_watch(watch, "null", IN_OPEN) < 0) _exit(77);
    const pid_t run = fork();
    if (run == 0) {
      execl(view.c_str(), view.c_str(), "--to=text", "-o", "out.txt", input.c_str(), nullptr);
      _exit(126);
    }
    int status = 0;
    if (run < 0 || waitpid(run, &status, 0) != run) _exit(78);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) _exit(2);
    char events[4096];
    _exit(read(watch, events, sizeof events) > 0 ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace or device node here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the device was opened, 2: the view failed";
}

}  // namespace
}  // namespace mirzel::testing
