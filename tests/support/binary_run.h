// Running the real mirzel binary from tests: a self-removing directory to
// run it in, a bounded run with its standard output captured, and a run
// under a pseudo-terminal.
#ifndef MIRZEL_TESTS_SUPPORT_BINARY_RUN_H_
#define MIRZEL_TESTS_SUPPORT_BINARY_RUN_H_

#include <termios.h>

#include <string>
#include <vector>

namespace mirzel::testing {

inline constexpr char kCRLF[] = "\r\n";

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
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;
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
  std::string stdin_path = "/dev/null";
  std::string stdout_path;          // when set, standard output goes there
  bool close_stdout = false;        // standard output closed
  bool stdout_pipe_closed = false;  // a pipe whose reader is gone
  bool new_session = true;          // no controlling terminal
  int timeout_ms = 20000;
};

std::string binary_path();

// Runs mirzel; a run still going at the timeout is killed and reaped.
BinaryResult run_binary(const BinaryOptions& options);

// mirzel on a pseudo-terminal: standard input and output are the
// terminal's slave side, the test holds the master side.
class PtyRun {
 public:
  // Starts mirzel in `dir`; `stdin_redirected`/`stdout_redirected` put
  // /dev/null or a pipe in place of the terminal on that side.
  explicit PtyRun(const std::string& dir, bool stdin_redirected = false,
                  bool stdout_redirected = false);
  ~PtyRun();
  PtyRun(const PtyRun&) = delete;
  PtyRun& operator=(const PtyRun&) = delete;

  // Reads the terminal until `text` has appeared or the time is up; true
  // when it appeared.
  bool wait_for(const std::string& text, int timeout_ms = 10000);
  void send(const std::string& bytes);
  void signal(int sig);
  // Waits for the end (bounded) and reads what is left.
  BinaryResult finish(int timeout_ms = 10000);
  // Whether the process is still running after `ms` milliseconds.
  bool still_running_after(int ms);
  const std::string& screen() const { return screen_; }
  // The terminal's settings as seen from the slave side.
  struct termios settings() const;

 private:
  void drain(int timeout_ms);
  int master_ = -1;
  int slave_ = -1;
  int out_pipe_ = -1;
  int pid_ = -1;
  bool reaped_ = false;
  BinaryResult result_;
  std::string screen_;
};

}  // namespace mirzel::testing

#endif  // MIRZEL_TESTS_SUPPORT_BINARY_RUN_H_
