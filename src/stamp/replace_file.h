// Replacing a stamp file whole: the new file is written without a name and
// takes the stamp's name only once it is complete, so a reader, a signal or
// a full disk never leaves half a stamp or a stray name behind.
#ifndef MIRZEL_STAMP_REPLACE_FILE_H_
#define MIRZEL_STAMP_REPLACE_FILE_H_

#include <sys/types.h>

#include <string>
#include <string_view>

namespace mirzel {

// Where a replace ended.
enum class ReplaceEnd {
  kReplaced,     // the file at the path holds the new bytes
  kUnchanged,    // it held them already, and was left as it was
  kNoDirectory,  // the directory of the path could not be opened
  kForeignLink,  // on the way to it is a symbolic link of another user
  kOthersWrite,  // root's directory, yet others may write it (root stamps)
  kActAs,        // root could not act as the directory's owner
  kLink,         // the path is a symbolic link; `link_target` says to what
  kNotAFile,     // the path is a directory, a FIFO or a device
  kCreate,       // no new file could be made in the directory
  kWrite,        // the new file could not be written whole or synced
  kName,         // the new file could not be given the path's name
  kNameTaken,    // its temporary name was taken away or replaced meanwhile
  kRaced,        // it was, but another user put something else in its place
};

struct ReplaceResult {
  ReplaceResult() = default;
  explicit ReplaceResult(ReplaceEnd e, int errno_met = 0, std::string target = {})
      : end(e), error(errno_met), link_target(std::move(target)) {}

  ReplaceEnd end = ReplaceEnd::kReplaced;
  int error = 0;            // the errno of the step that failed
  std::string link_target;  // for kLink and kForeignLink; for kRaced, what is there
  std::string link;         // for kForeignLink: the link's path, as walked
  uid_t user = 0;           // for kForeignLink the link's owner, for kActAs the directory's
  mode_t mode = 0;          // for kOthersWrite: the directory's
  bool replaced() const { return end == ReplaceEnd::kReplaced || end == ReplaceEnd::kUnchanged; }
};

// The name an unnamed stamp has for a moment, between taking a name and
// being renamed over `base`: ".BASE.stamp" in the same directory.
std::string temporary_name(std::string_view base);

// Replaces the regular file at `path` (or makes it) with `bytes`, which
// are first written to an unnamed file in its directory (O_TMPFILE) and
// synced, then linked to temporary_name() and renamed over the path by a
// child that holds every signal (NewFile), so none, not even SIGKILL of
// this process, can leave that name. A file system without unnamed files
// gets a file of that name at once, written with the signals held: there
// SIGKILL can leave it, and the next replace of the same path removes it.
//
// A symbolic link at the path is refused, never followed: the rename would
// only replace the link, and a link that another user planted must not
// steer a write. On the way to the path, a link is followed only when root
// or this user owns it (open_stamp_directory). Root stamps in a directory
// that another user owns acting as that user, with that user's groups, so
// that a race there wins nothing the user could not do alone; in one of
// its own that a group or all may write (and not sticky) it does not
// stamp at all. A name that holds no regular file once the rename is done
// (another user swapped the temporary name for a link) is reported. An existing file keeps its
// permission bits (0777 at most); a new one gets 0644 whatever the umask, so the run's user can
// read it. The group is the old file's, or the directory's when there was
// none (for anyone else than root only when they belong to it); so is the
// owner when root stamps. Nothing is left behind on failure.
ReplaceResult replace_file(const std::string& path, std::string_view bytes);

}  // namespace mirzel

#endif  // MIRZEL_STAMP_REPLACE_FILE_H_
