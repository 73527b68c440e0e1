// Running the real mirzel binary from tests: a self-removing directory to
// run it in, a bounded run with its standard output captured, a run that
// the test steers while it goes (signals, FIFOs), a run under a
// pseudo-terminal, and the console bytes the tests expect.
#ifndef MIRZEL_TESTS_SUPPORT_BINARY_RUN_H_
#define MIRZEL_TESTS_SUPPORT_BINARY_RUN_H_

#include <termios.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace mirzel::testing {

inline constexpr char kCRLF[] = "\r\n";

// --- Console bytes ---------------------------------------------------------

inline constexpr char kClearScreen[] = "\x1b[H\x1b[2J";  // ESC [H, ESC [2J
inline constexpr char kTitleLine[] = "Mirzel NetStats 1.0";
inline constexpr char kNoticeLine[] = "Written for bulletin-board sysops 1992";
inline constexpr char kBreakWord[] = "*Break*";
inline constexpr char kPromptLine[] = "Hit any key to return to system";
// The words of a failure report between the message and the location:
// in-word, line word, no-number words, module word, module name (with its
// two SPACE bytes), address word; 54 bytes.
inline constexpr char kReportWords[] =
    " in "
    "line "
    "No line number in "
    "module "
    "MIRZEL  "
    " at address ";
static_assert(sizeof kReportWords - 1 == 54);

// The 67 banner bytes: two empty lines, title, notice, one empty line.
std::string banner_bytes();

// CR LF, message, the report words, `location`, CR LF.
std::string report_bytes(std::string_view message, std::string_view location);

// True for "HHHH:HHHH" with upper-case hexadecimal digits.
bool is_location(std::string_view text);

// When `text` at `pos` is a failure report of `message` (any well-formed
// location), its length; 0 when it is not.
std::size_t report_at(std::string_view text, std::size_t pos, std::string_view message);

// The bytes after the prompt is answered: CR LF, prompt, CR LF.
std::string prompt_bytes();

// Each line followed by CR LF.
std::string crlf_lines(const std::vector<std::string>& lines);

// The lines of `text`, each without the `end` that ends it; a last line
// without one counts too.
std::vector<std::string> lines_of(std::string_view text, std::string_view end = "\n");

// How often `needle` stands in `text`, overlapping ones counted.
std::size_t occurrences(std::string_view text, std::string_view needle);

bool starts_with(std::string_view text, std::string_view prefix);
bool ends_with(std::string_view text, std::string_view suffix);

// --- MIRZEL.CFG ------------------------------------------------------------

struct NetRecord {
  std::string name;
  std::string log_path;
  std::string kind;
};

// Nine header lines (three free, top, bottom, style, two paths, one free)
// and five lines per record, each ending CR LF.
std::string config_bytes(const std::string& top, const std::string& bottom,
                         const std::string& style, const std::string& path1,
                         const std::string& path2, const std::vector<NetRecord>& nets = {});

// --- Directories and processes ---------------------------------------------

// A fresh directory under $TMPDIR, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string at(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& bytes) const;
  // Makes `name` a file of `size` bytes that ends in `tail`, a hole
  // before it (which takes no room on the disk); false when it could not.
  bool write_sparse(const std::string& name, std::uint64_t size, const std::string& tail) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;
  // Makes `name` a FIFO.
  void make_fifo(const std::string& name) const;
  // Names in the directory, sorted, "." and ".." left out.
  std::vector<std::string> list() const;

 private:
  std::string path_;
};

struct BinaryResult {
  int status = -1;  // exit status, when the process exited
  int signal = 0;   // the signal that ended it, when one did
  bool timed_out = false;
  std::string out;  // everything written to standard output
};

struct BinaryOptions {
  std::string dir;                  // working directory
  std::vector<std::string> prefix;  // run through this command (setpriv, prlimit ...)
  std::vector<std::string> args;    // mirzel's own arguments (--keep-last-good)
  std::string binary;               // the program run; empty: binary_path()
  std::string stdin_path = "/dev/null";
  std::string stdout_path;           // when set, standard output goes there
  bool close_stdout = false;         // standard output closed
  bool stdout_pipe_closed = false;   // a pipe whose reader is gone
  bool stdout_pipe_full = false;     // a pipe already full when the program starts
  std::size_t stdout_pipe_room = 0;  // with stdout_pipe_full: room left, as fill_output()
  bool new_session = true;           // no controlling terminal
  std::vector<int> ignored_signals;  // left ignored when the program starts
  std::vector<std::string> env;      // NAME=value entries added to its environment
  unsigned alarm_seconds = 0;        // an alarm(2) set before it starts, a caller's time limit
  int timeout_ms = 20000;
};

// build/mirzel, or the program $MIRZEL_TEST_BINARY names (to show that a
// test fails on an older build).
std::string binary_path();

// The words before a command that run it as nobody (user and group 65534,
// no other groups): setpriv, which only root may use so.
inline const std::vector<std::string> kAsNobody = {"setpriv", "--reuid=65534", "--regid=65534",
                                                   "--clear-groups", "--"};

// The program that runs another with calls refused, as on a system
// without unnamed files or /proc (tests/support/refuse_calls.cc): a
// prefix of BinaryOptions with `refusals` ("--no-tmpfile" ...).
std::vector<std::string> refusing(const std::vector<std::string>& refusals);

// The environment that preloads tests/support/console_stall.cc into a run
// (entries for BinaryOptions::env or PtyRun) with its `settings`
// ("MIRZEL_STALL_GATE=PATH" ...).
std::vector<std::string> stalling(const std::vector<std::string>& settings);

// Closes every descriptor above the standard three, as a scheduler starts
// a program with those alone; for a child about to exec.
void close_inherited_descriptors();

// Milliseconds of the monotonic clock, for the deadlines of bounded waits.
long now_ms();

// True when a test may make a mount namespace of its own with every mount
// private (unshare --mount): it takes root, and a / that is a mount point,
// which in a chroot it is not.
bool private_mounts_here();

// True once process `pid` sleeps (state S), as it does blocked in the open
// of a FIFO that has no writer; false when the time is up or it is gone.
bool wait_sleeping(int pid, int timeout_ms = 10000);

// True once process `pid` waits inside write(2) or writev(2) (on a console
// that does not drain); false when the time is up or it is gone.
bool wait_writing(int pid, int timeout_ms = 10000);

// The writing end of the FIFO, opened once a reader has it open (retried
// until the time is up); -1 when no reader came.
int fifo_writer(const std::string& path, int timeout_ms = 10000);

// Writes `bytes` through `writer` and closes it. A reader gone before the
// write is not an error.
void feed_writer(int writer, const std::string& bytes);

// fifo_writer, then feed_writer; false when no reader came.
bool feed_fifo(const std::string& path, const std::string& bytes, int timeout_ms = 10000);

// A child of the test that makes one round of `swap` (system calls only,
// as a child of a fork may) over and over until it is killed: with its
// standard output and error on /dev/null, since a reader of the test's
// own output waits on those; killed and reaped when this goes, however
// the test ends. The constructor returns once the child has made its
// first round (ten seconds at most): on a loaded machine a child may wait
// long for its first turn, and a race run meanwhile would meet no swap.
// started() is false when the fork failed or no round came.
class Swapper final {
 public:
  explicit Swapper(const std::function<void()>& swap);
  ~Swapper();
  Swapper(const Swapper&) = delete;
  Swapper& operator=(const Swapper&) = delete;
  bool started() const { return started_; }

 private:
  int pid_ = -1;
  bool started_ = false;
};

// mirzel started and steered by the test; killed and reaped if the test
// leaves it running.
class BinaryProcess {
 public:
  explicit BinaryProcess(const BinaryOptions& options);
  ~BinaryProcess();
  BinaryProcess(const BinaryProcess&) = delete;
  BinaryProcess& operator=(const BinaryProcess&) = delete;

  int pid() const { return pid_; }
  // Reads captured standard output until it holds `text`; true when it does.
  bool wait_output(const std::string& text, int timeout_ms = 10000);
  void signal(int sig);
  // Fills the pipe of standard output to the brim, so that the program's
  // next console write waits until somebody reads, which nobody does until
  // finish(). Its own descriptor stays blocking. With `room`, that much is
  // left free: whole pages (a multiple of 4096), which a longer write
  // fills before it waits, or less than a page at the end of the last one,
  // which no write that is longer takes a byte of (the kernel writes up to
  // a page whole or not at all).
  void fill_output(std::size_t room = 0);
  // Reads what is left, waits for the end (killing the process at the
  // options' timeout) and reaps it.
  BinaryResult finish();

 private:
  void read_some(int timeout_ms);
  int pid_ = -1;
  int out_fd_ = -1;
  long deadline_ = 0;
  bool reaped_ = false;
  BinaryResult result_;
};

// Runs mirzel; a run still going at the timeout is killed and reaped.
BinaryResult run_binary(const BinaryOptions& options);

// mirzel on a pseudo-terminal: standard input and output are the
// terminal's slave side, the test holds the master side. Output
// post-processing is off, so the screen holds the program's bytes as
// written (no LF to CR LF).
class PtyRun {
 public:
  // Starts mirzel in `dir`; `stdin_redirected`/`stdout_redirected` put
  // /dev/null or a pipe in place of the terminal on that side.
  // `typed_ahead` (printable, so the terminal echoes it as typed) is typed
  // on the terminal and taken in before the program starts.
  // `suspended`: the terminal's output is suspended before the program starts.
  // `env`: NAME=value entries added to its environment.
  explicit PtyRun(const std::string& dir, bool stdin_redirected = false,
                  bool stdout_redirected = false, const std::string& typed_ahead = "",
                  bool suspended = false, const std::vector<std::string>& env = {});
  ~PtyRun();
  PtyRun(const PtyRun&) = delete;
  PtyRun& operator=(const PtyRun&) = delete;

  // Reads the terminal until `text` has appeared or the time is up; true
  // when it appeared.
  bool wait_for(const std::string& text, int timeout_ms = 10000);
  void send(const std::string& bytes);
  void signal(int sig);
  // Suspends the terminal's output (tcflow TCOOFF, as Ctrl+S does): every
  // write to it then waits.
  void suspend_output();
  int pid() const { return pid_; }
  // Waits for the end (bounded) and reads what is left.
  BinaryResult finish(int timeout_ms = 10000);
  // Whether the process is still running after `ms` milliseconds.
  bool still_running_after(int ms);
  // Reads the terminal until its input is raw (no canonical input) or the
  // time is up; true when it is.
  bool wait_raw(int timeout_ms = 10000);
  const std::string& screen() const { return screen_; }
  // Bytes typed on the terminal that nobody has read yet.
  int pending_input() const;
  // The terminal's settings as seen from the slave side, now and before
  // the program started.
  struct termios settings() const;
  const struct termios& settings_before() const { return before_; }

 private:
  void drain(int timeout_ms);
  int master_ = -1;
  int slave_ = -1;
  int out_pipe_ = -1;
  int pid_ = -1;
  bool reaped_ = false;
  struct termios before_ {};
  BinaryResult result_;
  std::string screen_;
};

}  // namespace mirzel::testing

#endif  // MIRZEL_TESTS_SUPPORT_BINARY_RUN_H_
