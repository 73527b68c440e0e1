// PosixProbe foretells what creating a bulletin would meet: for each
// arrangement on the real file system, its answer is the errno that the
// open a run makes (O_WRONLY | O_CREAT | O_TRUNC) then returns.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "check/probe.h"
#include "support/binary_run.h"

namespace mirzel::testing {
namespace {

// Sets up small file arrangements and checks that PosixProbe names the same errno as a real open
// of the same path. Each row builds its case in a fresh TempDir, then both() enters that
// directory, asks the probe and makes the open, in that order because the open changes what the
// probe would see. Rows about permissions run in a forked child when the test is root, and the two
// answers come back through a pipe. No row states an expected errno: the kernel's answer is the
// reference.
struct Row {
  const char* name;
  std::function<void(const TempDir&)> arrange;
  const char* path;
  // Set where mode bits decide the answer, since root passes over them.
  bool unprivileged = false;
};

// Returns 0 when the open succeeds, and then leaves the file created or emptied.
int open_error(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  close(fd);
  return 0;
}

// The probe's answer and the open's, each an errno, as `unprivileged` asks.
std::pair<int, int> both(const std::string& dir, const std::string& path, bool unprivileged) {
  // A process that is not root is already bound by mode bits, so it needs no child. The chdir here
  // moves the test process itself, and the caller has to move it back.
  if (!unprivileged || geteuid() != 0) {
    if (chdir(dir.c_str()) != 0) return {-1, -1};
    PosixProbe probe;
    const int foretold = probe.create_error(path);
    return {foretold, open_error(path)};
  }
  int fds[2];
  if (pipe(fds) != 0) return {-1, -1};
  // Root given up through setuid cannot be regained, so only a child drops it.
  const pid_t pid = fork();
  if (pid == 0) {
    int answers[2] = {-1, -1};
    // The group goes first: once the user is 65534, the process may no longer change its group.
    if (setgid(65534) == 0 && setuid(65534) == 0 && chdir(dir.c_str()) == 0) {
      PosixProbe probe;
      answers[0] = probe.create_error(path);
      answers[1] = open_error(path);
    }
    (void)!write(fds[1], answers, sizeof answers);
    // _exit keeps the child from running the exit handlers and flushing the stdio buffers it
    // inherited from the test process.
    _exit(0);
  }
  // With this end closed, the read below meets end of file instead of blocking if the child dies
  // before it writes.
  close(fds[1]);
  int answers[2] = {-1, -1};
  (void)!read(fds[0], answers, sizeof answers);
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return {answers[0], answers[1]};
}

TEST(PosixProbe, CreateErrorIsWhatTheOpenMeets) {
  const Row rows[] = {
      {"new file", [](const TempDir&) {}, "NEW.TXT"},
      {"existing file", [](const TempDir& d) { d.write("OLD.TXT", "x"); }, "OLD.TXT"},
      {"missing directory", [](const TempDir&) {}, "OUT/NEW.TXT"},
      {"missing directories", [](const TempDir&) {}, "A/B/NEW.TXT"},
      {"file on the way", [](const TempDir& d) { d.write("F", "x"); }, "F/NEW.TXT"},
      {"a directory", [](const TempDir& d) { mkdir(d.at("D").c_str(), 0755); }, "D"},
      {"a directory with a slash", [](const TempDir& d) { mkdir(d.at("D").c_str(), 0755); }, "D/"},
      {"new name with a slash", [](const TempDir&) {}, "NEW/"},
      {"file with a slash", [](const TempDir& d) { d.write("F", "x"); }, "F/"},
      {"a device", [](const TempDir&) {}, "/dev/null"},
      {"name too long", [](const TempDir&) {},
       "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
       "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
       "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA.TXT"},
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
  };
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  for (const Row& row : rows) {
    TempDir dir;
    // Lets user 65534 create files here, so a refusal comes from the row's own arrangement.
    chmod(dir.path().c_str(), 0777);
    row.arrange(dir);
    const auto [foretold, met] = both(dir.path(), row.path, row.unprivileged);
    EXPECT_EQ(foretold, met) << row.name << ": foretold " << strerror(foretold) << ", met "
                             << strerror(met);
    ASSERT_EQ(chdir(here), 0);
  }
}

}  // namespace
}  // namespace mirzel::testing
