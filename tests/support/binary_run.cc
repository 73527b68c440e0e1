// Spawning the real binary, bounded and reaped.
#include "support/binary_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/sanitizer.h"

namespace mirzel::testing {
namespace {

// Runs mirzel as a child process and gathers what it writes and how it ends, within time limits.
// BinaryProcess gives it a pipe, a file or no standard output at all, PtyRun a pseudo-terminal;
// both fork, arrange the child's descriptors and hand over to exec_mirzel. Output is appended to
// one growing result, which the waiting methods search and finish() returns. A child that was not
// reaped by then is killed and reaped by the destructor. Around these stand builders of expected
// bytes, temporary directories, fifo helpers and Swapper, which repeats an action in a child of
// its own.
void remove_tree(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    chmod(path.c_str(), 0700);
    if (DIR* d = opendir(path.c_str())) {
      while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        remove_tree(path + "/" + name);
      }
      closedir(d);
    }
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

// A process either exits or is killed by a signal, so one field is set and the other keeps the
// value it had.
void collect(int status, BinaryResult& r) {
  if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
}

// Kills `pid` and reaps it, for a child the test leaves running.
void kill_and_reap(int pid) {
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// Reaps `pid`, killing it once `deadline` has passed.
void reap(int pid, long deadline, BinaryResult& r) {
  for (;;) {
    int status = 0;
    // WNOHANG turns the wait into a look every 2 ms, which is what lets the deadline be noticed
    // while the child runs on.
    const int w = waitpid(pid, &status, WNOHANG);
    if (w == pid) {
      collect(status, r);
      return;
    }
    // An error other than EINTR means there is no such child to wait for, so trying again would
    // not help; the result keeps no status.
    if (w < 0 && errno != EINTR) return;
    if (now_ms() > deadline) {
      r.timed_out = true;
      kill(pid, SIGKILL);
      // SIGKILL cannot be caught, so this wait may block. The child may still have ended by itself
      // just before, and then its real exit status is collected next to timed_out.
      if (waitpid(pid, &status, 0) == pid) collect(status, r);
      return;
    }
    usleep(2000);
  }
}

// Runs in the forked child and never returns. The command is the prefix, then the binary, then its
// arguments: a prefix of {"tool", "--"} gives "tool -- mirzel args". The first word is looked up
// in PATH, so a prefix may be a bare command name.
[[noreturn]] void exec_mirzel(const std::vector<std::string>& prefix,
                              const std::vector<int>& ignored = {},
                              const std::vector<std::string>& args = {},
                              const std::string& binary = {},
                              const std::vector<std::string>& env = {}) {
  for (const std::string& entry : env) {
    const std::size_t eq = entry.find('=');
    // Only the first '=' divides, so "A=b=c" sets A to "b=c"; an entry without one is skipped.
    // This comes before binary_path() is asked, so an entry for MIRZEL_TEST_BINARY counts there
    // too.
    if (eq != std::string::npos) setenv(entry.substr(0, eq).c_str(), entry.c_str() + eq + 1, 1);
  }
  std::vector<std::string> words = prefix;
  words.push_back(binary.empty() ? binary_path() : binary);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of `words`, which must not grow or change from here to
  // the exec.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // Signals the test runner ignores must not leak into the program.
  signal(SIGPIPE, SIG_DFL);
  signal(SIGINT, SIG_DFL);
  signal(SIGHUP, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  // This comes after the defaults so that a signal named in both places ends up ignored. An
  // ignored signal stays ignored across the exec.
  for (const int sig : ignored) signal(sig, SIG_IGN);
  // The program starts with the standard descriptors alone, as a
  // scheduler starts it: none the test runner holds leaks into it.
  close_inherited_descriptors();
  execvp(argv[0], argv.data());
  // _exit leaves out the exit handlers and stream buffers copied from the test runner, which would
  // otherwise run or be flushed a second time. 127 is the shell's status for a command that could
  // not be run.
  _exit(127);
}

}  // namespace

// MIRZEL_TEST_BINARY, when set and not empty, takes the place of the path built into the tests.
std::string binary_path() {
  const char* other = getenv("MIRZEL_TEST_BINARY");
  return other != nullptr && *other != '\0' ? other : MIRZEL_BINARY;
}

// Gives entries for the child's environment. The library acts on the whole command, so with a
// prefix it is loaded into the prefix's program as well.
std::vector<std::string> stalling(const std::vector<std::string>& settings) {
  std::vector<std::string> env = {std::string("LD_PRELOAD=") + MIRZEL_CONSOLE_STALL};
  env.insert(env.end(), settings.begin(), settings.end());
  if (kAddressSanitizer) {
    // The sanitizer's runtime would have to come first; here the library
    // does, and takes nothing from it.
    const char* asan = getenv("ASAN_OPTIONS");
    // The child's setenv replaces the variable outright, so the options the runner already had are
    // carried along in front of the added one.
    env.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                  ":verify_asan_link_order=0");
  }
  return env;
}

// Gives a prefix for exec_mirzel: the "--" ends the refusals, and the binary's path is put right
// behind it.
std::vector<std::string> refusing(const std::vector<std::string>& refusals) {
  std::vector<std::string> words = {MIRZEL_REFUSE_CALLS};
  words.insert(words.end(), refusals.begin(), refusals.end());
  words.push_back("--");
  return words;
}

void close_inherited_descriptors() {
  // One call where the kernel has it; a loop over the usual range where not.
  if (close_range(3, ~0U, 0) == 0) return;
  for (int fd = 3; fd < 1024; ++fd) close(fd);
}

// The monotonic clock does not move when the time of day is set, so deadlines hold. 2 s and
// 500000000 ns give 2500. The value serves only for differences.
long now_ms() {
  struct timespec ts {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

std::string banner_bytes() {
  // Appended piece by piece: g++ 12 at -O3 with LTO warns wrongly
  // (-Wstringop-overflow) of the same string built with operator+.
  std::string banner(kCRLF);
  // With the line end already in `banner`, the result opens with two line ends and closes with
  // two.
  for (const char* piece : {kCRLF, kTitleLine, kCRLF, kNoticeLine, kCRLF, kCRLF}) banner += piece;
  return banner;
}

// report_at() takes this layout apart from its end, so the location and one line end must stay
// last.
std::string report_bytes(std::string_view message, std::string_view location) {
  std::string out = kCRLF;
  out.append(message);
  out += kReportWords;
  out.append(location);
  out += kCRLF;
  return out;
}

std::string crlf_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out.append(line).append(kCRLF);
  return out;
}

// Pieces between two ends are kept even when empty, but an end at the very end of the text adds no
// empty line: with "\n", "a\n\nb\n" gives "a", "" and "b". `end` must not be empty, or the
// position would never move on.
std::vector<std::string> lines_of(std::string_view text, std::string_view end) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t found = text.find(end, at);
    // Without a further end, `found - at` is a huge count, which substr cuts down to the rest of
    // the text.
    lines.emplace_back(text.substr(at, found - at));
    if (found == std::string_view::npos) break;
    at = found + end.size();
  }
  return lines;
}

// The search goes on one byte after each match, so overlapping matches count: "aa" is found twice
// in "aaa".
std::size_t occurrences(std::string_view text, std::string_view needle) {
  std::size_t n = 0;
  for (std::size_t at = text.find(needle); at != std::string_view::npos;
       at = text.find(needle, at + 1)) {
    ++n;
  }
  return n;
}

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  // The sizes are compared first because the subtraction would wrap around for a text shorter than
  // the suffix.
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Takes four digits, a colon and four digits, such as "0331:0002". Hexadecimal letters must be
// capitals, so "0a31:0002" is refused.
bool is_location(std::string_view text) {
  if (text.size() != 9 || text[4] != ':') return false;
  for (std::size_t i = 0; i < 9; ++i) {
    if (i == 4) continue;
    const char c = text[i];
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

// Gives the size of the report that starts at `pos`, so a caller can step past it, or 0 when none
// starts there. The location may be anything of the right form.
std::size_t report_at(std::string_view text, std::size_t pos, std::string_view message) {
  // A location is 9 characters wide whatever it says, so a made-up one gives the right size.
  const std::size_t size = report_bytes(message, "0000:0000").size();
  if (pos > text.size() || text.size() - pos < size) return 0;
  const std::string_view candidate = text.substr(pos, size);
  // The last 11 bytes are the 9 of the location and the 2 of the line end.
  const std::string_view location = candidate.substr(size - 11, 9);
  if (!is_location(location)) return 0;
  // Building the report again with the location just found compares the message, the fixed words
  // and the line ends in one step.
  return candidate == report_bytes(message, location) ? size : 0;
}

std::string prompt_bytes() { return std::string(kCRLF) + kPromptLine + kCRLF; }

// The file has nine lines at its head and five for each network, the fifth one empty, so two
// networks make 19 lines. The networks start right after the "---" line.
std::string config_bytes(const std::string& top, const std::string& bottom,
                         const std::string& style, const std::string& path1,
                         const std::string& path2, const std::vector<NetRecord>& nets) {
  const std::string lines[9] = {"free line 1", "free line 2", "free line 3", top,  bottom,
                                style,         path1,         path2,         "---"};
  std::string out;
  for (const std::string& line : lines) out += line + kCRLF;
  for (const NetRecord& net : nets) {
    out += net.name + kCRLF + net.log_path + kCRLF + net.kind + kCRLF + "free" + kCRLF + kCRLF;
  }
  return out;
}

TempDir::TempDir() {
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/mirzel-test-XXXXXX";
  // mkdtemp puts the chosen name into `pattern` itself, so path_ can be taken from it only
  // afterwards. An empty TMPDIR counts as unset.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() { remove_tree(path_); }

void TempDir::write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(at(name), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Makes a file of exactly `size` bytes that ends in `tail` and reads as zeros before it, without
// writing those zeros. With a size of 1000 and a tail of 10 bytes, the file is first stretched to
// 990 and the tail then brings it to 1000.
bool TempDir::write_sparse(const std::string& name, std::uint64_t size,
                           const std::string& tail) const {
  // Checked first, as the start of the tail would otherwise wrap around below zero.
  if (tail.size() > size) return false;
  const int fd = open(at(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const off_t start = static_cast<off_t>(size - tail.size());
  const bool written = ftruncate(fd, start) == 0 && pwrite(fd, tail.data(), tail.size(), start) ==
                                                        static_cast<ssize_t>(tail.size());
  // close comes first in the condition so that the descriptor is given back even when the writing
  // failed.
  return close(fd) == 0 && written;
}

// A file that cannot be opened reads as an empty string, just like an empty file; exists() tells
// the two apart.
std::string TempDir::read(const std::string& name) const {
  std::ifstream in(at(name), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool TempDir::exists(const std::string& name) const {
  struct stat st {};
  // lstat looks at the name itself, so a symbolic link that leads nowhere still exists.
  return lstat(at(name).c_str(), &st) == 0;
}

void TempDir::make_fifo(const std::string& name) const {
  if (mkfifo(at(name).c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
}

std::vector<std::string> TempDir::list() const {
  std::vector<std::string> names;
  if (DIR* d = opendir(path_.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
  }
  // readdir gives names in no fixed order; sorted, they can be compared with a written-out list.
  std::sort(names.begin(), names.end());
  return names;
}

// Waits until the process is seen asleep inside a write, as when the pipe or terminal it writes to
// is full. The call's number alone is not enough, so the sleeping state is asked for as well.
bool wait_writing(int pid, int timeout_ms) {
  const long deadline = now_ms() + timeout_ms;
  const std::string path = "/proc/" + std::to_string(pid) + "/syscall";
  for (;;) {
    std::ifstream in(path);
    long number = -1;
    // The first field is the number of the call the process waits in, or
    // "running"; 1 is write and 20 writev on x86-64.
    if (in >> number && (number == 1 || number == 20) && wait_sleeping(pid, 0)) return true;
    // Reading a number also fails on the word "running", so the wait is given up only if the
    // process is gone too. Signal 0 asks for that without sending anything.
    if (!in && kill(pid, 0) != 0) return false;
    if (now_ms() > deadline) return false;
    usleep(2000);
  }
}

// Finds out by trying: a refusal by the kernel and a missing unshare command both give a non-zero
// status and so false.
bool private_mounts_here() {
  return std::system("unshare --mount --propagation private true >/dev/null 2>&1") == 0;
}

bool wait_sleeping(int pid, int timeout_ms) {
  const long deadline = now_ms() + timeout_ms;
  const std::string stat_path = "/proc/" + std::to_string(pid) + "/stat";
  for (;;) {
    std::ifstream in(stat_path);
    std::string stat;
    std::getline(in, stat);
    // The state follows the command name, which is in parentheses.
    const std::size_t close = stat.rfind(')');
    // A process that is gone leaves the line empty, which ends the wait here. The last ')' is
    // looked for because a command name may hold one itself: in "41 (a) b) S 1" the state stands
    // two places after the second.
    if (close == std::string::npos || close + 2 >= stat.size()) return false;
    const char state = stat[close + 2];
    // Tested before the deadline, so a timeout of 0 still gets one look at the state.
    if (state == 'S') return true;
    if (state == 'Z' || state == 'X') return false;
    if (now_ms() > deadline) return false;
    usleep(2000);
  }
}

int fifo_writer(const std::string& path, int timeout_ms) {
  const long deadline = now_ms() + timeout_ms;
  for (;;) {
    // Without O_NONBLOCK this open would block until a reader came, beyond any timeout. With it
    // the open fails with ENXIO while nobody reads, and is tried again; another error ends the
    // wait at once. The caller owns the descriptor returned.
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) return fd;
    if (errno != ENXIO || now_ms() > deadline) return -1;
    usleep(2000);
  }
}

void feed_writer(int fd, const std::string& bytes) {
  // The reader may be gone by the time the bytes go out.
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  // Ignored for this one write only: a reader that has left then shows as an error instead of
  // killing the test runner. The old handling is put back below.
  sigaction(SIGPIPE, &ignore, &old);
  if (!bytes.empty() && ::write(fd, bytes.data(), bytes.size()) < 0) {
    // EPIPE: nobody reads any more, which the caller allows for.
  }
  // This function takes over `fd`. Closing it is what gives the reader its end of file, provided
  // no other writer is left.
  close(fd);
  sigaction(SIGPIPE, &old, nullptr);
}

bool feed_fifo(const std::string& path, const std::string& bytes, int timeout_ms) {
  const int fd = fifo_writer(path, timeout_ms);
  if (fd < 0) return false;
  feed_writer(fd, bytes);
  return true;
}

namespace {

// Fills the pipe whose reading end is `read_end`, leaving `room` free (see
// BinaryProcess::fill_output); what had to be read off its front to make
// that room is returned. A second open of the pipe is a description of its
// own: O_NONBLOCK on it leaves the program's description of the pipe as it
// was.
std::string fill_pipe(int read_end, std::size_t room = 0) {
  const std::string self = "/proc/self/fd/" + std::to_string(read_end);
  // Opening the pipe through /proc gives a writing end even though `read_end` itself can only be
  // read.
  const int fd = open(self.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open the output pipe again");
  constexpr std::size_t kPage = 4096;
  const std::string block(kPage, 'x');
  auto fill = [&] {
    std::size_t n = block.size();
    // Whole blocks first, then single bytes into what is left of a page.
    while (n > 0) {
      if (::write(fd, block.data(), n) < 0) {
        if (errno != EAGAIN) break;
        // A non-blocking write of up to a page goes in whole or not at all, so a refusal means
        // less than `n` is free. The size is halved from 4096 down to 1, and a refusal at 1 means
        // the pipe is full.
        n = n > 1 ? n / 2 : 0;
      }
    }
  };
  fill();
  std::string front;
  if (room > 0) {
    // Whole pages are freed from the front, and all but `room` of them
    // taken again.
    const std::size_t pages = (room + kPage - 1) / kPage;
    front.resize(pages * kPage);
    std::size_t got = 0;
    while (got < front.size()) {
      const ssize_t n = ::read(read_end, front.data() + got, front.size() - got);
      if (n <= 0) throw std::runtime_error("cannot read the output pipe");
      got += static_cast<std::size_t>(n);
    }
    // For a room of 100, one page is read off and 3996 bytes go back in; for 5000, two pages are
    // read off and 3192 go back. Whole pages are needed because Linux frees a pipe's page only
    // once all of it has been read.
    const std::size_t refill = pages * kPage - room;
    if (refill > 0 && ::write(fd, block.data(), refill) != static_cast<ssize_t>(refill)) {
      throw std::runtime_error("cannot refill the output pipe");
    }
  }
  close(fd);
  return front;
}

}  // namespace

BinaryProcess::BinaryProcess(const BinaryOptions& o) {
  int out_pipe[2] = {-1, -1};
  // The pipe is made only when standard output is neither a file nor closed; otherwise both ends
  // stay -1, which the parent's code below relies on.
  if (o.stdout_path.empty() && !o.close_stdout && pipe2(out_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  // Filled before the fork, so that the program's very first write already meets the full pipe.
  // What comes off the front is only filler and is dropped.
  if (o.stdout_pipe_full) fill_pipe(out_pipe[0], o.stdout_pipe_room);
  deadline_ = now_ms() + o.timeout_ms;
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    if (o.new_session) setsid();
    // Done before the files are opened, so relative paths for standard input and output are taken
    // from the program's directory. The statuses 126 and 125 mark a child that failed before the
    // program started.
    if (!o.dir.empty() && chdir(o.dir.c_str()) != 0) _exit(126);
    const int in = open(o.stdin_path.c_str(), O_RDONLY);
    if (in >= 0) {
      dup2(in, 0);
      // If the runner had no descriptor 0, the open may have returned 0 itself, and closing it
      // would take the input away again.
      if (in != 0) close(in);
    }
    if (o.close_stdout) {
      close(1);
    } else if (!o.stdout_path.empty()) {
      const int out = open(o.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0) _exit(125);
      dup2(out, 1);
      if (out != 1) close(out);
    } else {
      // The copy does not inherit close-on-exec, so the program keeps descriptor 1 while the
      // pipe's own two ends vanish at the exec.
      dup2(out_pipe[1], 1);
      if (o.stdout_pipe_closed) close(out_pipe[0]);
    }
    // A pending alarm outlives an exec but is not passed on by fork, so it has to be set here in
    // the child.
    if (o.alarm_seconds != 0) alarm(o.alarm_seconds);
    exec_mirzel(o.prefix, o.ignored_signals, o.args, o.binary, o.env);
  }
  // As long as the parent held this end, reading would never come to an end of file, even after
  // the program had ended.
  if (out_pipe[1] >= 0) close(out_pipe[1]);
  if (out_pipe[0] >= 0) {
    if (o.stdout_pipe_closed) {
      close(out_pipe[0]);
    } else {
      out_fd_ = out_pipe[0];
    }
  }
}

// What is taken off the front may be the program's own output, so it joins the result ahead of
// later reads. The output pipe must still be open.
void BinaryProcess::fill_output(std::size_t room) { result_.out += fill_pipe(out_fd_, room); }

Swapper::Swapper(const std::function<void()>& swap) {
  int ready[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) return;
  pid_ = ::fork();
  if (pid_ == 0) {
    const int null_fd = ::open("/dev/null", O_WRONLY);
    ::dup2(null_fd, 1);
    ::dup2(null_fd, 2);
    // One whole swap is done before the parent is told, so the tests start their runs against a
    // name that has been swapped already.
    swap();
    [[maybe_unused]] const ssize_t told = ::write(ready[1], "r", 1);
    ::close(ready[1]);
    // The child stays in this loop until it is killed, so it never returns into the test's code.
    for (;;) swap();
  }
  ::close(ready[1]);
  struct pollfd first {
    ready[0], POLLIN, 0
  };
  char byte = 0;
  // If the child dies before its byte is sent, the pipe's last writing end closes: poll wakes up,
  // read gives 0, and started_ is false without the ten seconds being waited out.
  started_ = pid_ > 0 && ::poll(&first, 1, 10000) == 1 && ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
}

Swapper::~Swapper() {
  // The test on pid_ matters: after a failed fork it is -1, and kill(-1) reaches every process the
  // user may signal.
  if (pid_ > 0) kill_and_reap(pid_);
}

BinaryProcess::~BinaryProcess() {
  if (pid_ > 0 && !reaped_) kill_and_reap(pid_);
  if (out_fd_ >= 0) close(out_fd_);
}

// Makes at most one read, after waiting up to `timeout_ms` for something to come, so callers loop
// and look at their own deadline in between.
void BinaryProcess::read_some(int timeout_ms) {
  if (out_fd_ < 0) return;
  struct pollfd p {
    out_fd_, POLLIN, 0
  };
  const int ready = poll(&p, 1, timeout_ms);
  if (ready <= 0) return;
  char buf[4096];
  const ssize_t n = read(out_fd_, buf, sizeof buf);
  if (n > 0) {
    result_.out.append(buf, static_cast<std::size_t>(n));
  } else if (n == 0 || errno != EINTR) {
    // End of file and real errors both close the pipe. An out_fd_ of -1 then tells wait_output()
    // and finish() that no more output will come.
    close(out_fd_);
    out_fd_ = -1;
  }
}

bool BinaryProcess::wait_output(const std::string& text, int timeout_ms) {
  // The caller's timeout can shorten the wait but cannot carry it past the deadline of the whole
  // run.
  const long deadline = std::min(deadline_, now_ms() + timeout_ms);
  // The whole output so far is searched, so text split over two reads is found, and so is text
  // that came before the call.
  while (result_.out.find(text) == std::string::npos) {
    if (out_fd_ < 0 || now_ms() > deadline) return false;
    read_some(50);
  }
  return true;
}

void BinaryProcess::signal(int sig) {
  // Once the child is reaped, its number may belong to another process, which must not get the
  // signal.
  if (!reaped_) kill(pid_, sig);
}

BinaryResult BinaryProcess::finish() {
  // Output is read to its end before the child is waited for: a program blocked on a full pipe
  // could not end otherwise. When the deadline passes first, reap() kills the child. A second call
  // gives the same result again.
  while (out_fd_ >= 0) {
    const long left = deadline_ - now_ms();
    if (left <= 0) break;
    read_some(static_cast<int>(std::min(left, 200L)));
  }
  if (!reaped_) {
    reap(pid_, deadline_, result_);
    reaped_ = true;
  }
  return result_;
}

BinaryResult run_binary(const BinaryOptions& o) {
  BinaryProcess process(o);
  return process.finish();
}

PtyRun::PtyRun(const std::string& dir, bool stdin_redirected, bool stdout_redirected,
               const std::string& typed_ahead, bool suspended,
               const std::vector<std::string>& env) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    throw std::runtime_error("no pseudo-terminal");
  }
  const std::string slave_name = ptsname(master_);
  // The parent keeps its own slave side open so that the terminal's settings and waiting input can
  // be asked for, even after the program has ended. O_NOCTTY keeps the terminal from becoming the
  // test runner's own.
  slave_ = open(slave_name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) throw std::runtime_error("cannot open the terminal's slave side");
  struct termios t {};
  if (tcgetattr(slave_, &t) != 0) throw std::runtime_error("tcgetattr");
  // With output processing on, the terminal could change line ends on their way to the master
  // side; without it the screen holds the bytes as written.
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  if (tcsetattr(slave_, TCSANOW, &t) != 0) throw std::runtime_error("tcsetattr");
  // Taken after that change, so that before_ holds the settings the program finds at its start.
  tcgetattr(slave_, &before_);
  if (!typed_ahead.empty()) {
    send(typed_ahead);
    // The terminal takes keys in on its own time; its echo shows they are in.
    if (!wait_for(typed_ahead, 5000)) throw std::runtime_error("typed-ahead keys not taken");
  }
  // Must come after the typed-ahead keys: with output stopped their echo would not appear, and the
  // wait above would fail.
  if (suspended) suspend_output();
  int pipe_fds[2] = {-1, -1};
  if (stdout_redirected && pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // Only a session leader without a terminal gets one by opening it, so this has to come before
    // the open.
    setsid();
    const int tty = open(slave_name.c_str(), O_RDWR);  // becomes the controlling terminal
    if (tty < 0) _exit(124);
    if (chdir(dir.c_str()) != 0) _exit(126);
    if (stdin_redirected) {
      const int null_fd = open("/dev/null", O_RDONLY);
      dup2(null_fd, 0);
    } else {
      dup2(tty, 0);
    }
    // Only standard output can go to the pipe; standard error stays on the terminal, so the two
    // can be told apart.
    dup2(stdout_redirected ? pipe_fds[1] : tty, 1);
    dup2(tty, 2);
    exec_mirzel({}, {}, {}, {}, env);
  }
  if (stdout_redirected) {
    // The program now holds the only writing ends, so drain() sees the end of the pipe when they
    // are closed.
    close(pipe_fds[1]);
    out_pipe_ = pipe_fds[0];
  }
}

void PtyRun::suspend_output() {
  if (tcflow(slave_, TCOOFF) != 0) throw std::runtime_error("tcflow");
}

PtyRun::~PtyRun() {
  if (pid_ > 0 && !reaped_) kill_and_reap(pid_);
  if (out_pipe_ >= 0) close(out_pipe_);
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
}

// Collects for the whole of `timeout_ms`, not just until the first bytes come. Terminal output
// goes to screen_, piped output to the result.
void PtyRun::drain(int timeout_ms) {
  const long deadline = now_ms() + timeout_ms;
  char buf[4096];
  for (;;) {
    struct pollfd p[2] = {{master_, POLLIN, 0}, {out_pipe_, POLLIN, 0}};
    const long left = deadline - now_ms();
    // A negative timeout would make poll wait without limit, so time already used up counts as 0.
    // Input that is waiting at that point is still read.
    const int ready = poll(p, out_pipe_ >= 0 ? 2 : 1, static_cast<int>(std::max(0L, left)));
    if (ready <= 0) return;
    if (p[0].revents & POLLIN) {
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n > 0) screen_.append(buf, static_cast<std::size_t>(n));
    }
    // A hang-up is read too, since only a read that gives nothing shows that the pipe is finished
    // and may be closed.
    if (out_pipe_ >= 0 && (p[1].revents & (POLLIN | POLLHUP))) {
      const ssize_t n = read(out_pipe_, buf, sizeof buf);
      if (n > 0) result_.out.append(buf, static_cast<std::size_t>(n));
      if (n <= 0) {
        close(out_pipe_);
        out_pipe_ = -1;
      }
    }
    // When only a hang-up or an error is reported, poll would return at once each time, and the
    // loop would spin until the deadline.
    if (!(p[0].revents & POLLIN) && (out_pipe_ < 0 || !(p[1].revents & POLLIN))) return;
  }
}

bool PtyRun::wait_for(const std::string& text, int timeout_ms) {
  const long deadline = now_ms() + timeout_ms;
  // Both places are searched, so a caller need not know whether the text goes to the terminal or
  // to the pipe.
  while (screen_.find(text) == std::string::npos && result_.out.find(text) == std::string::npos) {
    if (now_ms() > deadline) return false;
    drain(50);
  }
  return true;
}

// Bytes written to the master side reach the program as if typed at its keyboard.
void PtyRun::send(const std::string& bytes) {
  if (::write(master_, bytes.data(), bytes.size()) < 0) throw std::runtime_error("pty write");
}

void PtyRun::signal(int sig) { kill(pid_, sig); }

bool PtyRun::still_running_after(int ms) {
  const long deadline = now_ms() + ms;
  while (now_ms() < deadline) {
    // Reading goes on during the wait, so that the program is not held up by a terminal nobody
    // empties.
    drain(20);
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      collect(status, result_);
      // The status is stored and the child marked as reaped, so finish() does not wait for it
      // again and still returns how it ended.
      reaped_ = true;
      return false;
    }
  }
  return true;
}

BinaryResult PtyRun::finish(int timeout_ms) {
  const long deadline = now_ms() + timeout_ms;
  while (!reaped_) {
    drain(20);
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      collect(status, result_);
      reaped_ = true;
      break;
    }
    if (now_ms() > deadline) {
      result_.timed_out = true;
      kill(pid_, SIGKILL);
      // The status of the killed child is not collected: timed_out alone tells of it.
      waitpid(pid_, &status, 0);
      reaped_ = true;
      break;
    }
  }
  // Bytes written just before the program ended may still be waiting in the terminal or the pipe.
  drain(50);
  return result_;
}

// Waits until line-by-line input is switched off. Keys sent before that would be held back until a
// line end.
bool PtyRun::wait_raw(int timeout_ms) {
  const long deadline = now_ms() + timeout_ms;
  while (settings().c_lflag & ICANON) {
    if (now_ms() > deadline) return false;
    drain(5);
  }
  return true;
}

// Counts the bytes sent to the terminal that the program has not read yet, or gives -1 if the
// terminal cannot be asked. While input is taken line by line, only finished lines count.
int PtyRun::pending_input() const {
  int n = 0;
  if (ioctl(slave_, FIONREAD, &n) != 0) return -1;
  return n;
}

// Settings belong to the terminal and not to a descriptor, so the parent's slave side shows what
// the program has set.
struct termios PtyRun::settings() const {
  struct termios t {};
  tcgetattr(slave_, &t);
  return t;
}

}  // namespace mirzel::testing
