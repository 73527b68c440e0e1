// A file replaced whole, the safe standard way: the new bytes go to a file
// without a name in the directory of the old one (O_TMPFILE), which takes
// the old one's name in one rename once it is complete and on the disk,
// so that a reader, a signal or a full disk never meets half a file or a
// stray name. Where the file system has no unnamed files, the new file has
// a temporary name from the start.
#ifndef MIRZEL_OS_NEW_FILE_H_
#define MIRZEL_OS_NEW_FILE_H_

#include <signal.h>
#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "os/descriptor.h"

namespace mirzel {

// Every signal that can be held is held while one lives, and comes when it
// goes.
class SignalsHeld final {
 public:
  SignalsHeld() noexcept;
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
};

// What to do with signals while a new file has its temporary name, before
// it is put in place.
enum class WhileNamed {
  kHoldSignals,   // every signal waits: none can leave the name behind
  kLetSignalsIn,  // the caller removes the name itself on a signal
};

// A temporary name made of `prefix` and letters chosen at random, for a
// replace that may run beside another of the same file: a name another
// file holds is never removed, another is chosen.
struct RandomName {
  std::string_view prefix;
};

class NewFile;

// One new file and the name it is to take in its directory.
struct Placing {
  NewFile* file;
  const std::string* name;
};

// How putting new files in place ended.
struct Placed {
  int error = 0;           // 0 when every one took its name
  std::size_t failed = 0;  // with an error: the one it met (in the order given)
  bool flushing = false;   // the error came while it was written out to the disk
};

// Writes each new file out to the disk, then gives each the name it is to
// take, in the order given, in place of whatever stands there (a rename,
// which replaces a symbolic link itself, never what it points to): a
// reader sees the old file or the new one whole. None takes its name
// unless every one could be given its temporary name first; on a failure
// none of them has a temporary name left. The names are given by a child
// of this process that holds every signal, so that a signal, even one
// that ends this process, cannot stop the naming half way and leave a
// temporary name behind (where no child can be made, this process names
// them with every signal held). Then each directory is written out to the
// disk. The files stay open; none can be put in place again.
Placed put_in_place(const Placing* places, std::size_t count);

class NewFile final {
 public:
  // Makes a new file, empty, of mode `mode` less the umask, that is to take
  // a name in the directory `dir` (a descriptor, O_PATH will do): unnamed,
  // or, on a file system without unnamed files, as `temporary` in `dir`
  // (an entry of that name is removed first: a file left by a process
  // killed in this very step). It is open for reading and writing; see
  // error().
  NewFile(int dir, std::string temporary, WhileNamed while_named, mode_t mode = 0600);
  // The same with a temporary name of `name.prefix` and random letters.
  NewFile(int dir, RandomName name, WhileNamed while_named, mode_t mode = 0600);
  // Abandons the file when it was not put in place.
  ~NewFile();
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // 0 when the file was made, else the errno of its making.
  int error() const { return error_; }
  // The new file, to write and to give its mode and owner; -1 when none.
  // Its number stays the same until it is closed.
  int fd() const { return fd_.get(); }
  // True while the file has a temporary name (no unnamed files here).
  bool named() const { return named_; }

  // Puts the finished file in place as `base` in the directory, as the
  // function put_in_place() does, then closes it. Returns 0, or the errno
  // of the step that failed; nothing is left of the new file then. Another
  // replace of the same name and temporary name at the same moment may
  // take or free the temporary name: the step is tried again, and one of
  // the two whole files is the one in place.
  int put_in_place(const std::string& base);
  // Closes the file, removing its temporary name if it has one: 0, or the
  // errno of the close.
  int close() noexcept;
  // The same, the close's errno dropped.
  void abandon() noexcept { close(); }

 private:
  friend Placed put_in_place(const Placing* places, std::size_t count);
  // The naming of put_in_place(), in the child or in this process: only
  // calls that are safe in a child of a fork, and nothing allocated.
  static Placed name_all(const Placing* places, std::size_t count);
  // name_all() in a child that this process waits for.
  static Placed name_in_child(const Placing* places, std::size_t count);

  // Makes the unnamed file, or the named one where there are none.
  void make();
  // Makes the file under the temporary name, holding every signal from
  // now on when `hold` says so.
  int make_named(bool hold);
  // The temporary name taken: another where it is random.
  void next_name();
  // Gives the file its temporary name, if it has none yet: 0, or the errno
  // of the step that failed.
  int give_temporary_name();
  // Renames the temporary name over `base`: 0, or the errno of the step
  // that failed, the temporary name then gone.
  int take_name(const std::string& base);
  // The bytes so far, copied to a file of the temporary name that takes
  // the new file's place (its number too): for an unnamed file that
  // cannot be linked (no /proc, and no right to AT_EMPTY_PATH), or a
  // named one whose name another replace took away.
  int copy_to_named();
  // Removes the temporary name when it is still this file's.
  void drop_temporary_name() noexcept;

  const int dir_;
  std::string temporary_;
  const bool random_;
  const bool hold_while_named_;
  const mode_t mode_;
  Descriptor fd_;
  bool unnamed_ = false;  // made with O_TMPFILE, never linked yet: linkable
  bool named_ = false;
  bool spent_ = false;  // put_in_place() was tried
  int error_ = 0;
  std::optional<SignalsHeld> held_;
};

// The name a replace's new file has for a moment in the directory of
// `base`: ".BASE.SUFFIX".
std::string temporary_name(std::string_view base, std::string_view suffix);

}  // namespace mirzel

#endif  // MIRZEL_OS_NEW_FILE_H_
