// The messages of mirzel-stamp's failures.
#include "stamp/messages.h"

#include <errno.h>

#include "cli/command_line.h"
#include "host/path_name.h"

namespace mirzel {
namespace {

// Turns a failed stamp replacement or binkd log scan into a message that names the path, the cause
// and often a remedy. Both builders pick the wording from the errno, with the specific cases
// tested before the general one that quotes the system's words. An empty string means there is
// nothing to report.
bool no_space(int error) { return error == ENOSPC || error == EDQUOT; }
bool refused(int error) { return error == EACCES || error == EPERM; }

}  // namespace

// `result.end` tells which stage stopped the replacement, and the errno then selects the advice.
// `size` serves only the file-size limit message, `user` only the permission ones.
std::string replace_message(const std::string& log, const ReplaceResult& result, std::size_t size,
                            const std::string& user) {
  const std::string dir = parent_directory(log);
  const std::string words = cli::error_words(result.error);
  // Added where making, writing or naming the new file failed, to tell the user that the old stamp
  // survives.
  const std::string kept = "; " + log + " is left as it was";
  switch (result.end) {
    case ReplaceEnd::kReplaced:
    case ReplaceEnd::kUnchanged: return {};
    case ReplaceEnd::kNoDirectory:
      if (result.error == ENOENT) {
        return log + ": the directory " + dir + " does not exist; make it first (mkdir -p " + dir +
               ")";
      }
      if (result.error == ENOTDIR) return log + ": a part of " + dir + " is not a directory";
      if (refused(result.error)) {
        return log + ": cannot look into the directory " + dir + " (" + words +
               "); it must be searchable by user " + user;
      }
      return log + ": the directory " + dir + ": " + words;
    case ReplaceEnd::kLink:
      return log + " is a symbolic link to '" + result.link_target +
             "' and is left alone: a stamp replaces a file, never what a link points at; "
             "give the file's own path as LOG (and in MIRZEL.CFG)";
    case ReplaceEnd::kNotAFile:
      // The example path gets exactly one slash: stamps and stamps/ both give stamps/harbor.log.
      // `log` must not be empty here, since back() needs a character.
      if (result.error == EISDIR) {
        return log + " is a directory; LOG names the stamp file in it, as " + log +
               (log.back() == '/' ? "" : "/") + "harbor.log";
      }
      return log +
             " is not a regular file (a FIFO or a device) and is left alone; LOG names "
             "the stamp file";
    case ReplaceEnd::kCreate:
    case ReplaceEnd::kName:
      // In a sticky directory, write permission is enough to create a file but not to rename over
      // another user's, so only kName adds the ownership hint.
      if (refused(result.error)) {
        return log + ": cannot make a new file in " + dir + " (" + words +
               "): a stamp replaces the file with a new one, so the directory " + dir +
               " must be writable by user " + user +
               (result.end == ReplaceEnd::kName
                    ? " (and, in a sticky directory, " + log + " must be that user's own)"
                    : std::string()) +
               kept;
      }
      if (result.error == EROFS) {
        return log + ": " + dir + " is on a read-only file system (" + words +
               "); keep the stamps on one that can be written" + kept;
      }
      if (no_space(result.error)) {
        return log + ": " + words + ": free some space on the file system of " + dir + kept;
      }
      if (result.end == ReplaceEnd::kCreate)
        return log + ": cannot make a new file in " + dir + ": " + words + kept;
      // With no slash in `log`, npos + 1 wraps to 0 and the whole string is the file name;
      // "a/b.log" gives "b.log".
      return log + ": cannot give the new stamp the name " +
             temporary_name(log.substr(log.find_last_of('/') + 1)) + " on its way: " + words + kept;
    case ReplaceEnd::kWrite:
      // This errno arrives only because main ignores SIGXFSZ, which would otherwise end the
      // process first.
      if (result.error == EFBIG) {
        return log + ": " + words + ": the file-size limit of this process (ulimit -f) is below " +
               "the " + std::to_string(size) + " bytes of the stamp" + kept;
      }
      if (no_space(result.error)) {
        return log + ": " + words + ": free some space on the file system of " + dir + kept;
      }
      return log + ": cannot write the new stamp: " + words + kept;
  }
  return log + ": " + words;
}

std::string binkd_message(const std::string& file, const BinkdRead& read,
                          std::span<const std::string> nodes, const std::string& user) {
  // A failed open comes before any read error; both are 0 when the log was read without one.
  const int error = read.open_error != 0 ? read.open_error : read.scan.error;
  if (error == ENOENT) {
    return file + ": " + cli::error_words(error) +
           "; give the path of binkd's log (the log line of binkd.conf)";
  }
  if (refused(error)) {
    return file + ": " + cli::error_words(error) + "; user " + user +
           " must be able to read binkd's log (a member of the group that owns it, say)";
  }
  if (error == EISDIR) return file + " is a directory; give the path of binkd's log file";
  if (error == EINVAL) return file + " is not a regular file; give the path of binkd's log file";
  if (error != 0) return file + ": cannot read it: " + cli::error_words(error);
  if (read.scan.shrank) return file + " kept getting shorter while it was read; try again";
  // Tested after the errors and the shrinking, so what follows means a scan that finished without
  // finding a session.
  if (read.scan.when) return {};
  std::string which;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    // Joins the addresses as given: three become "1:2/3, 1:2/4 or 1:2/5", and one stands alone.
    if (i > 0) which += i + 1 == nodes.size() ? " or " : ", ";
    which += nodes[i];
  }
  return file + " holds no session with " + which +
         " that binkd ended OK; the stamp is left as it was";
}

}  // namespace mirzel
