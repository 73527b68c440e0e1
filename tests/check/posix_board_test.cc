// PosixBoard foretells what a run's opens meet without making anything:
// for each arrangement on the real file system, look_create gives the
// errno that the run's own open for writing (PosixHost::open_write) then
// meets; a read that gives nothing returns within its bound; links to
// nothing and loops of links are told apart.
#include "check/posix_board.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "host/posix_host.h"
#include "support/binary_run.h"

namespace mirzel::testing {
namespace {

// Compares what PosixBoard says about a path with what the file system then does. The first test
// builds a fresh directory for a row, asks look_create, lets PosixHost open the same path for
// writing and compares the two errno values; rows about permissions do this in a child process
// that has given up root. The other two tests use PosixBoard directly, on a FIFO whose writer is
// silent and on links that lead nowhere. The first test moves the process's working directory and
// must put it back after each row.
struct Row {
  const char* name;
  std::function<void(const TempDir&)> arrange;
  const char* path;
  // Permission bits do not stop root, so the rows about modes set this; the others run as whoever
  // started the test.
  bool unprivileged = false;
};

void make_link(const TempDir& d, const char* name, const char* target) {
  ASSERT_EQ(symlink(target, d.at(name).c_str()), 0) << name;
}

// Holds plain ints only, so that a child process can send it through a pipe as raw bytes.
struct Answers {
  int foretold = -1;
  int met = -1;
  int exists = -1;   // look_create said the file is there
  int created = -1;  // the open made it
};

Answers answer(const std::string& path) {
  PosixBoard board;
  // The look has to come before the open, which may create the file and so change the answer.
  const CreateLook look = board.look_create(path);
  PosixHost host;
  const OpenResult r = host.open_write(path);
  if (r.error == 0) host.close(r.handle);
  return {look.error, r.error, look.exists ? 1 : 0, r.created ? 1 : 0};
}

// Both answers, in `dir`, as an unprivileged user when asked.
Answers both(const std::string& dir, const std::string& path, bool unprivileged) {
  // Without a change of user the work is done in the test process itself, so this chdir outlasts
  // the call and the caller has to undo it.
  if (!unprivileged || geteuid() != 0) {
    if (chdir(dir.c_str()) != 0) return {};
    return answer(path);
  }
  int fds[2];
  if (pipe(fds) != 0) return {};
  // Giving up root cannot be undone, so it happens in a child and the test process keeps its
  // rights for later rows.
  const pid_t pid = fork();
  if (pid == 0) {
    Answers a;
    // The order matters: once setuid has dropped root, the process may no longer change its
    // groups. Clearing the supplementary groups keeps root's from granting access.
    if (setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0 &&
        chdir(dir.c_str()) == 0) {
      a = answer(path);
    }
    (void)!write(fds[1], &a, sizeof a);
    // _exit skips the exit handlers and the flushing of stdio buffers copied from the parent,
    // which could print test output twice.
    _exit(0);
  }
  // While the parent held its own write end, the read below could not see end of file if the child
  // died without writing.
  close(fds[1]);
  Answers a;
  (void)!read(fds[0], &a, sizeof a);
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return a;
}

TEST(PosixBoard, LookCreateIsWhatTheRunsOpenMeets) {
  const auto file = [](const char* name) {
    return [name](const TempDir& d) { d.write(name, "x"); };
  };
  // Hides the link() of unistd.h within this test. The closures keep bare pointers, which is sound
  // for the string literals passed here.
  const auto link = [](const char* name, const char* target) {
    return [name, target](const TempDir& d) { make_link(d, name, target); };
  };
  const Row rows[] = {
      {"new file", [](const TempDir&) {}, "NEW.TXT"},
      {"existing file", file("OLD.TXT"), "OLD.TXT"},
      {"backslash", [](const TempDir& d) { mkdir(d.at("OUT").c_str(), 0755); }, "OUT\\NEW.TXT"},
      {"missing directory", [](const TempDir&) {}, "OUT/NEW.TXT"},
      {"missing directories", [](const TempDir&) {}, "A/B/NEW.TXT"},
      {"file on the way", file("F"), "F/NEW.TXT"},
      {"a directory", [](const TempDir& d) { mkdir(d.at("D").c_str(), 0755); }, "D"},
      {"a directory with a slash", [](const TempDir& d) { mkdir(d.at("D").c_str(), 0755); }, "D/"},
      {"new name with a slash", [](const TempDir&) {}, "NEW/"},
      {"file with a slash", file("F"), "F/"},
      {"a device", [](const TempDir&) {}, "/dev/null"},
      {"link to a file",
       [](const TempDir& d) {
         d.write("T", "x");
         make_link(d, "L", "T");
       },
       "L"},
      {"link to nothing", link("L", "T.TXT"), "L"},
      {"link to nothing in a missing directory", link("L", "NO/T.TXT"), "L"},
      {"link to a link to nothing",
       [](const TempDir& d) {
         // Either order works, since symlink does not ask whether its target exists.
         make_link(d, "L", "M");
         make_link(d, "M", "T");
       },
       "L"},
      {"loop of links",
       [](const TempDir& d) {
         make_link(d, "L", "M");
         make_link(d, "M", "L");
       },
       "L"},
      {"loop on the way", link("L", "L"), "L/NEW.TXT"},
      {"name too long", [](const TempDir&) {}, "NEW.TXT"},
      {"directory not writable", [](const TempDir& d) { mkdir(d.at("RO").c_str(), 0555); },
       "RO/NEW.TXT", true},
      {"file not writable",
       [](const TempDir& d) {
         d.write("RO.TXT", "x");
         chmod(d.at("RO.TXT").c_str(), 0444);
       },
       "RO.TXT", true},
      {"directory not searchable", [](const TempDir& d) { mkdir(d.at("NX").c_str(), 0666); },
       "NX/NEW.TXT", true},
      {"link to nothing in a directory not writable",
       [](const TempDir& d) {
         mkdir(d.at("RO").c_str(), 0555);
         // The link itself lies in the writable directory; only the place it leads to refuses a
         // new file.
         make_link(d, "L", "RO/T.TXT");
       },
       "L", true},
  };
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  for (const Row& row : rows) {
    TempDir dir;
    // The unprivileged child must be able to enter this directory and create files in it, so that
    // a refusal comes from what the row arranged.
    chmod(dir.path().c_str(), 0777);
    row.arrange(dir);
    std::string path = row.path;
    // 304 bytes, over the 255 that common Linux file systems allow for one name.
    if (std::string(row.name) == "name too long") path = std::string(300, 'A') + ".TXT";
    const Answers a = both(dir.path(), path, row.unprivileged);
    EXPECT_EQ(a.foretold, a.met) << row.name << ": foretold " << strerror(a.foretold) << ", met "
                                 << strerror(a.met);
    if (a.met == 0) {
      // A successful open either found the file or made it: an old file gives exists 1 and created
      // 0, a new one 0 and 1.
      EXPECT_EQ(a.exists, 1 - a.created) << row.name;
    }
    ASSERT_EQ(chdir(here), 0);
  }
}

TEST(PosixBoard, AReadThatGivesNothingEndsWithinItsBound) {
  TempDir dir;
  dir.make_fifo("F");
  // A writer that holds the FIFO open and sends nothing yet; the reader
  // end opened first, so that the writer's open does not wait.
  const int keep = open(dir.at("F").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(keep, 0);
  const int writer = open(dir.at("F").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  // The bound is in milliseconds, so a read with nothing to give ends after 0.2 s.
  PosixBoard board(200);
  EXPECT_EQ(board.look_read(dir.at("F")).kind, FileKind::kFifo);
  const OpenResult r = board.open_read(dir.at("F"));
  ASSERT_EQ(r.error, 0);
  char buffer[512];
  const long start = now_ms();
  // The writer is still open, so this is not end of file but a lack of bytes for now, and it has a
  // code of its own.
  EXPECT_EQ(board.read_block(r.handle, buffer, sizeof buffer).error, kWouldWait);
  EXPECT_LT(now_ms() - start, 10000) << "a generous bound: the read waits 0.2 s";
  // Once bytes come, they are read.
  ASSERT_EQ(write(writer, "x\r\n", 3), 3);
  const IoResult got = board.read_block(r.handle, buffer, sizeof buffer);
  EXPECT_EQ(got.error, 0);
  EXPECT_EQ(got.count, 3u);
  board.close(r.handle);
  close(writer);
  close(keep);
}

TEST(PosixBoard, LinksToNothingAndLoopsAreToldApart) {
  TempDir dir;
  dir.write("T", "x");
  // Relative targets are resolved from the link's directory, so T is found although the test never
  // changes into it.
  ASSERT_EQ(symlink("T", dir.at("GOOD").c_str()), 0);
  ASSERT_EQ(symlink("NONE", dir.at("DANGLING").c_str()), 0);
  ASSERT_EQ(symlink("LOOP", dir.at("LOOP").c_str()), 0);
  PosixBoard board;
  const PathLook good = board.look(dir.at("GOOD"));
  EXPECT_TRUE(good.link);
  EXPECT_EQ(good.follow_error, 0);
  const PathLook dangling = board.look(dir.at("DANGLING"));
  EXPECT_TRUE(dangling.link);
  EXPECT_EQ(dangling.target, "NONE");
  EXPECT_EQ(dangling.follow_error, ENOENT);
  EXPECT_EQ(board.look(dir.at("LOOP")).follow_error, ELOOP);
  EXPECT_FALSE(board.look(dir.at("T")).link);
  EXPECT_EQ(board.look(dir.at("MISSING")).error, ENOENT);
  // The look before a read refuses as the run's open does.
  EXPECT_EQ(board.look_read("/dev/null").error, EACCES);
  // NO does not exist. A missing directory is expected as ENOTDIR and a missing file as ENOENT,
  // which keeps the two apart.
  EXPECT_EQ(board.look_read(dir.at("NO/T")).error, ENOTDIR);
  EXPECT_EQ(board.look_read(dir.at("DANGLING")).error, ENOENT);
  EXPECT_EQ(board.look_read(dir.at("LOOP")).error, ELOOP);
}

}  // namespace
}  // namespace mirzel::testing
