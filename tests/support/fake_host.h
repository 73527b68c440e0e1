// An in-memory host for tests: files as bytes, the console as a byte
// transcript, every call logged, and faults given as data.
#ifndef MIRZEL_TESTS_SUPPORT_FAKE_HOST_H_
#define MIRZEL_TESTS_SUPPORT_FAKE_HOST_H_

#include <signal.h>

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/host.h"

namespace mirzel::testing {

// kCreate is open_write (a bulletin's open, which may create it).
enum class HostOp {
  kConsoleWrite,
  kOpenRead,
  kCreate,
  kIdentify,
  kIdentifyOpen,
  kTruncate,
  kRead,
  kWrite,
  kClose,
  kReplace,  // open_replacement
  kPlace     // put_in_place, one call for all it is given
};

struct HostCall {
  HostOp op;
  std::string path;      // the file's path, empty for the console
  std::size_t size = 0;  // bytes asked for
};

// A fault hits the `at_call`-th call of `op` (counting from 1; 0 is every
// call), optionally only on `path`. It fails with `error`; for a write,
// `taken` >= 0 says how many bytes the disk takes first (with error 0 this
// is a plain short write; for kPlace, `taken` >= 0 makes the flush of the
// replacement fail rather than its naming, and `path` names the one that
// fails). EINTR stands for a signal that came while the
// call waited: the interrupt request is then pending (interrupt_signal),
// as the real host returns EINTR only then.
struct Fault {
  HostOp op;
  int at_call = 0;
  std::string path;
  int error = 0;
  long taken = -1;
};

// A text as a terminal shows an echoed line of it: every byte spelled by
// spell_byte(), as the real host spells it.
std::string caret_form(std::string_view text);

class FakeHost final : public Host {
 public:
  // Setup.
  void put_file(const std::string& path, std::string bytes);
  void put_directory(const std::string& path);
  // Another name for the file at `target`, as a hard or symbolic link is:
  // both names then read, write and identify as one file.
  void put_link(const std::string& path, const std::string& target);
  void put_fifo(const std::string& path, std::string bytes);
  std::vector<Fault> faults;
  int interrupt_at_check = 0;  // the check (from 1) that finds a request
  int interrupt_signal = SIGINT;
  bool interactive = false;
  // Standard output is a terminal: echoed log lines get their control
  // bytes spelled out, as the real host does.
  bool terminal = false;
  int arm_error = 0;
  std::size_t block_limit = 0;  // when not 0, reads deliver at most this

  // What happened.
  bool has_file(const std::string& path) const;
  const std::string& file(const std::string& path) const;
  std::string console;
  std::vector<std::string> console_writes;  // each write as it came, lost ones too
  std::vector<HostCall> calls;
  std::vector<std::string> opened_for_writing;
  std::vector<std::string> placed;  // the names replacements took, in order
  std::vector<Sharing> read_sharing;
  int checks = 0, clears = 0, key_waits = 0, discards = 0, arms = 0, restores = 0, bounds = 0;
  // Reads, writes and closes of a handle that was not open (or not open
  // that way): the real host would fail them with EBADF, or worse, act on
  // a file that took the number since. A run makes none.
  std::vector<HostCall> stray_calls;
  std::size_t open_handles() const { return handles_.size(); }
  std::size_t count(HostOp op) const;

  // Host.
  void clear_screen() override;
  int write_console(std::string_view bytes) override;
  // Recorded as one console write of the text and CR LF.
  int write_console_line(std::string_view text) override;
  int write_console_echo(std::string_view text) override;
  void bound_console() override { ++bounds; }
  bool console_interactive() override { return interactive; }
  void discard_typeahead() override { ++discards; }
  void wait_key() override { ++key_waits; }
  int arm() override;
  int take_interrupt() override;
  void restore() override { ++restores; }
  OpenResult open_read(const std::string& path, Sharing sharing) override;
  OpenResult open_write(const std::string& path) override;
  // Recorded as kCreate, as open_write is.
  OpenResult open_write_existing(const std::string& path) override;
  // A replacement holds its bytes apart until put_in_place() makes them
  // the file's at the name it was made for.
  ReplacementResult open_replacement(const std::string& path, Handle like) override;
  PlaceResult put_in_place(const Handle* handles, std::size_t count) override;
  FileIdentity identify(const std::string& path) override;
  FileIdentity identify_open(Handle h) override;
  int truncate(Handle h) override;
  IoResult read_block(Handle h, char* buffer, std::size_t max) override;
  IoResult write(Handle h, const char* data, std::size_t n) override;
  int close(Handle h) override;
  // The process is never ended in-process; run_program leaves that to main.
  void raise_signal(int) override {}

 private:
  struct Open {
    std::string path;
    bool writing = false;
    std::size_t offset = 0;
    bool replacement = false;  // its bytes are in replacements_ until placed
  };
  // open_write, or with `may_create` false open_write_existing.
  OpenResult open_for_writing(const std::string& path, bool may_create);
  // What a write to an open file appends to.
  std::string& bytes_of(Handle h, const Open& open);
  const Fault* fault_for(HostOp op, const std::string& path);
  FileIdentity identity_of(const std::string& name) const;
  // The name a path stands for once links are followed.
  std::string resolve(const std::string& path) const;
  // The lowest number not in use, as the kernel hands them out (0 to 2
  // are the standard descriptors).
  Handle lowest_free() const;
  void stray(HostOp op, Handle h, std::size_t size);

  std::map<std::string, std::string> files_;
  std::set<std::string> directories_;
  std::set<std::string> fifos_;
  std::map<std::string, std::string> links_;
  int pending_signal_ = 0;
  std::map<Handle, Open> handles_;
  std::map<Handle, std::string> replacements_;
  std::map<HostOp, int> op_counts_;
};

}  // namespace mirzel::testing

#endif  // MIRZEL_TESTS_SUPPORT_FAKE_HOST_H_
