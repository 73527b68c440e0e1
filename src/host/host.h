// The platform seam: every call the program makes to the console, the
// interrupt watch, the file system and the end of the process goes through
// Host. A host reports what happened (an errno, a byte count) and never
// prints, exits or decides what a failure means.
#ifndef MIRZEL_HOST_HOST_H_
#define MIRZEL_HOST_HOST_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "os/file_identity.h"

namespace mirzel {

using Handle = int;

// Sharing asked for when a file is opened for reading. The configuration
// file takes the file system's default; logs are opened deny-none.
enum class Sharing { kDefault, kDenyNone };

struct OpenResult {
  int error = 0;         // 0 on success, else the errno met
  Handle handle = -1;    // valid only when error is 0
  bool created = false;  // open_write: the open made a new file
};

struct IoResult {
  int error = 0;          // 0 on success, else the errno met
  std::size_t count = 0;  // bytes read, or bytes the file took
};

// A new file made to take the place of what a bulletin path leads to.
struct ReplacementResult {
  int error = 0;       // 0 on success, else the errno met
  Handle handle = -1;  // valid only when error is 0: open for writing
  // What the name it is to take held when it was made (links followed);
  // error ENOENT when nothing did.
  FileIdentity replaces;
};

// How putting replacements in place ended.
struct PlaceResult {
  int error = 0;           // 0 when every one took its name
  std::size_t failed = 0;  // with an error: the one it met (in the order given)
  bool flushing = false;   // the error came while it was written out to the disk
};

class Host {
 public:
  Host() = default;
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
  virtual ~Host() = default;

  // Console.
  // Clears the screen and homes the cursor; writes nothing to a redirected
  // standard output.
  virtual void clear_screen() = 0;
  // Writes the bytes unchanged to standard output. Returns 0 or the errno
  // met (EINTR when a signal interrupted it); callers ignore it, a lost
  // console write never stops a run.
  virtual int write_console(std::string_view bytes) = 0;
  // Writes the bytes and the console line end (CR LF, on a terminal and
  // redirected alike) in one write, so a line is shown whole or not at
  // all. Returns as write_console does.
  virtual int write_console_line(std::string_view text) = 0;
  // Writes a line read from a file, as write_console_line does, except
  // that on a terminal its control bytes are shown in caret form (ESC as
  // "^[") so that no file can command the terminal. Redirected, the bytes
  // go out unchanged.
  virtual int write_console_echo(std::string_view text) = 0;
  // From now on, console writes may wait on the console about a second in
  // all; what cannot be written then is dropped and its write returns
  // ETIME. Only waiting counts: a write that the console takes at once is
  // never dropped, and time spent elsewhere (the wait for a key) is not
  // taken from it. Asked for once an interrupt is taken or a failure is
  // reported, and for the whole end of a run, so that a console that never
  // drains cannot hold a run that is ending; a host also bounds itself when
  // an interrupt signal comes while a console write waits or is about to
  // begin, since nothing else would end that wait.
  virtual void bound_console() = 0;
  // True when standard input and standard output are both the terminal.
  virtual bool console_interactive() = 0;
  // Drops keys typed ahead (only when standard input is a terminal).
  virtual void discard_typeahead() = 0;
  // After a short moment, drops typed-ahead keys and waits for one key
  // press, unechoed. Returns on a key, end of input, a hang-up, or a
  // termination request.
  virtual void wait_key() = 0;

  // Interrupt watch.
  // Prepares the process for a run: standard descriptors present, the
  // interrupt signals watched (interrupting a blocked file operation),
  // SIGPIPE and SIGXFSZ ignored. Returns 0 or the errno of what could not
  // be set up.
  virtual int arm() = 0;
  // Takes the pending interrupt request: returns the signal number that
  // asked for it first and clears it, or 0 when none is pending.
  virtual int take_interrupt() = 0;
  // False when take_interrupt() has nothing to give: a plain load of the
  // flag the host's signal handler sets, so that the check before every
  // step costs no call while no request is pending. A host without such a
  // flag is asked every time.
  bool interrupt_requested() const { return request_->load(std::memory_order_relaxed) != 0; }
  // Blocks the interrupt signals until the process ends, then gives back
  // every signal disposition arm() changed: a signal that comes after the
  // end no longer acts on the run.
  virtual void restore() = 0;

  // Files. `path` is the name as the program holds it; the host applies
  // its own separator rules. An open, read or write that a signal
  // interrupts while an interrupt request is pending returns EINTR instead
  // of going on; one interrupted by nothing else is restarted.
  // Opens an existing file for reading only; never creates it. A device
  // is refused (EACCES) by a look before the open, so none is opened.
  virtual OpenResult open_read(const std::string& path, Sharing sharing) = 0;
  // Opens a file for writing only, creating it when missing (`created`
  // then says so). An existing file is not truncated: see truncate().
  virtual OpenResult open_write(const std::string& path) = 0;
  // The same for a file that exists: a missing one (a dangling link
  // included) gives ENOENT, and nothing is made.
  virtual OpenResult open_write_existing(const std::string& path) = 0;
  // Makes a new file, open for writing only and with no name yet, in the
  // directory that `path` leads to once the links of its last name are
  // followed; put_in_place() gives it that name. It takes the mode of the
  // open file `like` and, where this process may set them, its owner and
  // group; with `like` -1 it gets mode 0666 less the umask, as a file
  // open_write() makes. A file system that cannot make a file without a
  // name gets one under a hidden temporary name in that directory, which
  // close() removes unless it was put in place.
  virtual ReplacementResult open_replacement(const std::string& path, Handle like) = 0;
  // Writes each replacement out to the disk, then gives each the name it
  // was made for, in the order given, replacing what is there in one
  // rename: a reader sees the old file or the new one. None takes its name
  // unless all could be named; no signal, not even one that ends the
  // process, leaves a temporary name behind. The handles stay open.
  virtual PlaceResult put_in_place(const Handle* handles, std::size_t count) = 0;
  // What `path` names now, without opening or creating anything.
  virtual FileIdentity identify(const std::string& path) = 0;
  // What the open file `h` is.
  virtual FileIdentity identify_open(Handle h) = 0;
  // Cuts the open file `h` to nothing. Returns 0 or the errno met.
  virtual int truncate(Handle h) = 0;
  // One read of at most `max` bytes; count 0 with no error is the end.
  virtual IoResult read_block(Handle h, char* buffer, std::size_t max) = 0;
  // Writes all `n` bytes or reports how many the file took before the
  // failure; a short count with error 0 means the disk took no more.
  // EINTR with a count: an interrupt request came while the write was
  // under way, and the file took that many bytes.
  virtual IoResult write(Handle h, const char* data, std::size_t n) = 0;
  // Releases the handle; a replacement not put in place is dropped. Returns
  // 0 or the errno met.
  virtual int close(Handle h) = 0;

  // End of process: ends the process by `signal` with its default action.
  // Returns only where the host cannot do that.
  virtual void raise_signal(int signal) = 0;

 protected:
  // Makes interrupt_requested() read `flag`, which the host sets whenever
  // take_interrupt() may have a request (and which outlives the host).
  void watch_request_flag(const std::atomic<int>* flag) { request_ = flag; }

 private:
  inline static const std::atomic<int> kAlwaysAsk{1};
  const std::atomic<int>* request_ = &kAlwaysAsk;
};

}  // namespace mirzel

#endif  // MIRZEL_HOST_HOST_H_
