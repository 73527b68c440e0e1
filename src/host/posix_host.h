// The real host: Linux system calls behind the Host interface.
#ifndef MIRZEL_HOST_POSIX_HOST_H_
#define MIRZEL_HOST_POSIX_HOST_H_

#include <signal.h>

#include <array>
#include <optional>
#include <string>

#include "host/host.h"
#include "os/descriptor.h"
#include "os/new_file.h"

namespace mirzel {

// An ENOENT met at `native` means either the file or a directory before
// it is missing; a caller must tell the two apart, so this gives ENOTDIR
// for a missing directory (or one that is not a directory) and ENOENT for a
// missing final name.
int refine_missing(const std::string& native);

// The look an open for reading makes before it opens `native` (stat(2),
// links followed): 0, or the errno that refuses it (ENOENT refined as
// above, EACCES for a device, which is never opened). `kind`, when given,
// gets what the path names.
int look_before_reading(const std::string& native, FileKind* kind);

// Opens `native` for reading, as every input is opened: O_NONBLOCK, so
// that an open that would wait (a FIFO for its writer, a device for its
// line) does not, and O_NOCTTY, so that no terminal becomes the
// controlling one; then looks at what the descriptor is (fstat): a device
// is refused (EACCES) as the look before the open refuses one, since the
// name may have been swapped to one in between. `kind`, when given, gets
// what was opened. An open that a signal interrupts is restarted unless an
// interrupt request is pending.
OpenResult open_for_reading(const std::string& native, FileKind* kind);

class PosixHost final : public Host {
 public:
  PosixHost();
  ~PosixHost() override;

  void clear_screen() override;
  int write_console(std::string_view bytes) override;
  int write_console_line(std::string_view text) override;
  int write_console_echo(std::string_view text) override;
  void bound_console() override;
  bool console_interactive() override;
  void discard_typeahead() override;
  void wait_key() override;

  int arm() override;
  int take_interrupt() override;
  void restore() override;

  OpenResult open_read(const std::string& path, Sharing sharing) override;
  OpenResult open_write(const std::string& path) override;
  OpenResult open_write_existing(const std::string& path) override;
  ReplacementResult open_replacement(const std::string& path, Handle like) override;
  PlaceResult put_in_place(const Handle* handles, std::size_t count) override;
  FileIdentity identify(const std::string& path) override;
  FileIdentity identify_open(Handle h) override;
  int truncate(Handle h) override;
  IoResult read_block(Handle h, char* buffer, std::size_t max) override;
  IoResult write(Handle h, const char* data, std::size_t n) override;
  int close(Handle h) override;

  void raise_signal(int signal) override;

 private:
  struct Saved {
    int signal;
    bool changed = false;
    struct sigaction action {};
  };
  // Writes to the console; once bound_console() was called, the writes
  // share one budget of time to wait on the console. Returns 0 or the
  // errno met (ETIME when the budget cut it short).
  int console_write(const char* data, std::size_t n);
  // Unbounds the console and has an interrupt signal arm its alarm (see
  // posix_shared.h); for arm().
  void arm_console();
  // Stops the console's alarm and gives SIGALRM back its disposition, if
  // the console took it.
  void give_back_alarm();

  // A replacement open_replacement() made: the directory it is to be named
  // in, the name it takes there, and the new file. A run makes one for each
  // bulletin; handle -1 is a free place.
  struct Replacement {
    Handle handle = -1;
    Descriptor directory;
    std::string name;
    std::optional<NewFile> file;
    // Drops the file (its temporary name, unless it was put in place) and
    // frees the place.
    void reset();
  };
  Replacement* replacement(Handle h);
  // Closes the replacement's file and frees its place: 0 or the errno of
  // the close.
  int close_replacement(Replacement& r);
  std::array<Replacement, 4> replacements_{};

  // The FIFOs open for reading, whose reads wait in ppoll (a run reads one
  // file at a time; -1 is a free place).
  bool is_fifo(Handle h) const;
  std::array<Handle, 4> fifos_{-1, -1, -1, -1};

  Saved saved_[5] = {{SIGINT}, {SIGTERM}, {SIGHUP}, {SIGPIPE}, {SIGXFSZ}};
  // Standard output is a terminal: -1 until first asked.
  int stdout_terminal_ = -1;
  // The console's budget of waiting time (microseconds), and the alarm that
  // cuts a write short when it is spent.
  bool bounded_ = false;
  long long wait_left_us_ = 0;
};

}  // namespace mirzel

#endif  // MIRZEL_HOST_POSIX_HOST_H_
