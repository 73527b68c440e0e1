// A file replaced whole, the safe standard way: the new bytes go to a file
// without a name in the directory of the old one (O_TMPFILE), which takes
// the old one's name in one rename once it is complete, so that a reader,
// a signal or a full disk never meets half a file or a stray name. Where
// the file system has no unnamed files, the new file has a temporary name
// from the start.
#ifndef MIRZEL_OS_NEW_FILE_H_
#define MIRZEL_OS_NEW_FILE_H_

#include <signal.h>

#include <optional>
#include <string>
#include <string_view>

#include "os/descriptor.h"

namespace mirzel {

// Where a path's file stands: the directory to open ("." when the path has
// no slash, else up to and with its last slash) and the name in it (empty
// when the path ends with a slash).
struct NamePlace {
  std::string directory;
  std::string base;
};
NamePlace place_of(const std::string& path);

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

class NewFile final {
 public:
  // Makes a new file, empty and for this user alone (0600), that is to
  // take a name in the directory `dir` (a descriptor, O_PATH will do):
  // unnamed, or, on a file system without unnamed files, as `temporary` in
  // `dir` (an entry of that name is removed first: a file left by a
  // process killed in this very step). It is open for reading and
  // writing; see error().
  NewFile(int dir, std::string temporary, WhileNamed while_named);
  // Abandons the file when it was not put in place.
  ~NewFile();
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // 0 when the file was made, else the errno of its making.
  int error() const { return error_; }
  // The new file, to write and to give its mode and owner; -1 when none.
  int fd() const { return fd_.get(); }
  // True while the file has the temporary name (no unnamed files here).
  bool named() const { return named_; }

  // Gives the finished file the name `base` in the directory, in place of
  // whatever stands there (a rename, which replaces a symbolic link
  // itself, never what it points to), with every signal held: an unnamed
  // file is linked as the temporary name first. Then closes it. Returns 0,
  // or the errno of the step that failed; nothing is left of the new file
  // then. Another replace of the same name at the same moment may take or
  // free the temporary name: the step is tried again, and one of the two
  // whole files is the one in place.
  int put_in_place(const std::string& base);
  // Closes the file and removes its temporary name, if it has one.
  void abandon() noexcept;

 private:
  // Makes the file under the temporary name, holding every signal from
  // now on when `hold` says so.
  int make_named(bool hold);
  // The naming of put_in_place(): 0 with the file at `base`, or the errno
  // of the step that failed.
  int take_name(const std::string& base);
  // The bytes so far, copied to a file of the temporary name that takes
  // the new file's place: for an unnamed file that cannot be linked (no
  // /proc and no privilege for AT_EMPTY_PATH), or a named one whose name
  // another replace took away.
  int copy_to_named();

  const int dir_;
  const std::string temporary_;
  const bool hold_while_named_;
  Descriptor fd_;
  bool named_ = false;
  int error_ = 0;
  std::optional<SignalsHeld> held_;
};

// The name a replace's new file has for a moment in the directory of
// `base`: ".BASE.SUFFIX".
std::string temporary_name(std::string_view base, std::string_view suffix);

}  // namespace mirzel

#endif  // MIRZEL_OS_NEW_FILE_H_
