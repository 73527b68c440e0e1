// Spawning commands for the tool tests, bounded and reaped.
#include "support/tool_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "support/binary_run.h"

namespace mirzel::testing {
std::string check_binary() {
  // Another mirzel-check, to show what a test finds in an older one.
  const char* other = getenv("MIRZEL_TEST_CHECK_BINARY");
  return other != nullptr && *other != '\0' ? other : MIRZEL_CHECK_BINARY;
}
std::string view_binary() {
  // Another mirzel-view, to show what a test finds in an older one.
  const char* other = getenv("MIRZEL_TEST_VIEW_BINARY");
  return other != nullptr && *other != '\0' ? other : MIRZEL_VIEW_BINARY;
}
std::string stamp_binary() {
  // Another mirzel-stamp, to show what a test finds in an older one.
  const char* other = getenv("MIRZEL_TEST_STAMP_BINARY");
  return other != nullptr && *other != '\0' ? other : MIRZEL_STAMP_BINARY;
}

bool have_command(const std::string& name) {
  return run_command({"sh", "-c", "command -v " + name + " >/dev/null 2>&1"}).status == 0;
}

bool can_drop_to_nobody() { return geteuid() == 0 && have_command("setpriv"); }

std::vector<std::string> unprivileged_prefix() {
  if (geteuid() != 0) return {};
  return kAsNobody;
}

std::string unprivileged_name() {
  const uid_t uid = geteuid() == 0 ? 65534 : geteuid();
  const struct passwd* pw = getpwuid(uid);
  return pw != nullptr ? pw->pw_name : "uid " + std::to_string(uid);
}

CommandResult run_command(const std::vector<std::string>& argv, const CommandOptions& o) {
  CommandResult result;
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    return result;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    if (!o.dir.empty() && chdir(o.dir.c_str()) != 0) _exit(126);
    for (const std::string& e : o.env) putenv(const_cast<char*>(e.c_str()));
    for (int sig : {SIGPIPE, SIGINT, SIGHUP, SIGTERM}) signal(sig, SIG_DFL);
    // The standard descriptors alone, as a scheduler starts a program:
    // none the test runner holds leaks into it.
    close_inherited_descriptors();
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  const long deadline = now_ms() + o.timeout_ms;
  std::size_t written = 0;
  if (o.input.empty()) {
    close(in[1]);
    in[1] = -1;
  } else {
    fcntl(in[1], F_SETFL, O_NONBLOCK);
  }
  bool out_open = true, err_open = true;
  while ((out_open || err_open) && now_ms() < deadline) {
    struct pollfd fds[3] = {{out_open ? out[0] : -1, POLLIN, 0},
                            {err_open ? err[0] : -1, POLLIN, 0},
                            {in[1], POLLOUT, 0}};
    if (poll(fds, 3, 50) < 0 && errno != EINTR) break;
    // What the pipe `fd` has goes into `into`; its end (or an error) is
    // the end of it.
    const auto take = [](int fd, std::string& into, bool& open) {
      char buffer[8192];
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n > 0) {
        into.append(buffer, static_cast<std::size_t>(n));
      } else {
        open = false;
      }
    };
    if (fds[0].revents != 0) take(out[0], result.out, out_open);
    if (fds[1].revents != 0) take(err[0], result.err, err_open);
    if (in[1] >= 0 && fds[2].revents != 0) {
      const ssize_t n = write(in[1], o.input.data() + written, o.input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      if (n < 0 || written == o.input.size()) {
        close(in[1]);
        in[1] = -1;
      }
    }
  }
  if (in[1] >= 0) close(in[1]);
  close(out[0]);
  close(err[0]);
  int status = 0;
  struct rusage usage {};
  for (;;) {
    const pid_t w = wait4(pid, &status, WNOHANG, &usage);
    if (w == pid) break;
    if (w < 0 && errno != EINTR) return result;
    if (now_ms() > deadline) {
      result.timed_out = true;
      kill(pid, SIGKILL);
      wait4(pid, &status, 0, &usage);
      break;
    }
    usleep(2000);
  }
  result.max_rss_kb = usage.ru_maxrss;
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

}  // namespace mirzel::testing
