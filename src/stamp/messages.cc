// The messages of mirzel-stamp's failures.
#include "stamp/messages.h"

#include <errno.h>

#include <cstdio>

#include "cli/command_line.h"
#include "host/path_name.h"
#include "os/path_place.h"
#include "os/users.h"

namespace mirzel {
namespace {

// A used-up disk quota is treated like a full file system, since freeing space helps with both.
bool no_space(int error) { return error == ENOSPC || error == EDQUOT; }
// Both mean that permission is missing: EACCES is the usual answer of the mode bits, while EPERM
// can come from a rule such as that of a sticky directory.
bool refused(int error) { return error == EACCES || error == EPERM; }

// How the messages speak of a mailer's record.
struct RecordWords {
  // The three are fragments set into the sentences of record_message, so they must read on from
  // its words: "give the path of" `record` (`where`), and "no session with 1:2/3" `ended`.
  const char* record;  // what it is
  const char* where;   // where its path is set
  const char* ended;   // which sessions count
};

// The words are static, so the reference stays good after the call.
const RecordWords& words_of(Mailer mailer) {
  static const RecordWords kBinkd{"binkd's log", "the log line of binkd.conf",
                                  "that binkd ended OK"};
  static const RecordWords kBinkit{"BinkIT's binkstats.ini",
                                   "in the data directory of Synchronet: data/binkstats.ini",
                                   "that BinkIT recorded as a success"};
  static const RecordWords kEnigma{"ENiGMA's log", "logs/enigma-bbs.log in ENiGMA's directory",
                                   "that ENiGMA's binkp mailer called and completed"};
  static const RecordWords kQico{"qico's log", "by default /var/log/ftn/qico.log",
                                 "that qico logged successful"};
  switch (mailer) {
    case Mailer::kBinkd: return kBinkd;
    case Mailer::kBinkit: return kBinkit;
    case Mailer::kEnigma: return kEnigma;
    case Mailer::kQico: return kQico;
  }
  // Only a value outside the enum gets here; a reference has to name something, so it gets binkd's
  // words.
  return kBinkd;
}

}  // namespace

// `user` is the user this process runs as, while `result.user` is another one whose meaning
// depends on the end: the maker of a link, or the owner of the directory.
std::string replace_message(const std::string& log, const ReplaceResult& result, std::size_t size,
                            const std::string& user) {
  const std::string dir = parent_directory(log);
  const std::string words = cli::error_words(result.error);
  // Added only to ends where the old file is still in place; kRaced goes without it, because
  // something else stands at LOG by then.
  const std::string kept = "; " + log + " is left as it was";
  switch (result.end) {
    // An unchanged LOG is no failure, so it has no message either.
    case ReplaceEnd::kReplaced:
    case ReplaceEnd::kUnchanged: return {};
    case ReplaceEnd::kNoDirectory:
      // The causes with a remedy of their own come first; any other errno falls through to the
      // bare system words.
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
    // This is a link in the path leading to LOG; kLink below is for LOG being a link itself.
    case ReplaceEnd::kForeignLink:
      return log + ": on the way to it, " + result.link + " is a symbolic link of user " +
             user_name(result.user) + " to '" + result.link_target +
             "', and is not followed: a link that another user made must not steer where a "
             "stamp goes; give the path without it" +
             kept;
    case ReplaceEnd::kOthersWrite: {
      // The mask drops the file type and leaves at most four octal digits, so with its NUL the
      // text takes five of the eight bytes: 040775 becomes "0775".
      char mode[8];
      std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(result.mode & 07777));
      return log + ": the directory " + dir +
             " is root's, yet its group or all may write it (mode " + mode +
             "), so a stamp by root there could be raced; make the directory the board user's "
             "(chown) or stamp as that user" +
             kept;
    }
    case ReplaceEnd::kActAs:
      return log + ": root could not act as user " + user_name(result.user) + ", who owns " + dir +
             ", to stamp there: " + words + kept;
    case ReplaceEnd::kRaced:
      // An empty target means that what was found there was no symbolic link.
      return log + ": another user who may write " + dir + " put " +
             (result.link_target.empty() ? std::string("something other than a file")
                                         : "a symbolic link to '" + result.link_target + "'") +
             " in its place as it was stamped, so it is no stamp now: remove it, and let no one "
             "but the board's user write " +
             dir;
    case ReplaceEnd::kNameTaken:
      // The result does not carry the temporary name; it is worked out again from the last part of
      // LOG's path, so it must go on being formed from the same part as when the file is made.
      return log + ": the stamp's temporary name " + temporary_name(place_of(log).base) + " in " +
             dir + " was taken away or replaced by someone else (another user who may write " +
             dir + ", or another stamp of " + log +
             " at the same moment) while the stamp was put in place, so it was not; nothing was "
             "written through that name" +
             kept;
    case ReplaceEnd::kLink:
      return log + " is a symbolic link to '" + result.link_target +
             "' and is left alone: a stamp replaces a file, never what a link points at; "
             "give the file's own path as LOG (and in MIRZEL.CFG)";
    case ReplaceEnd::kNotAFile:
      if (result.error == EISDIR) {
        // The slash is added only when LOG has none at its end, so /logs and /logs/ both give
        // /logs/harbor.log. back() needs a LOG that is not empty.
        return log + " is a directory; LOG names the stamp file in it, as " + log +
               (log.back() == '/' ? "" : "/") + "harbor.log";
      }
      return log +
             " is not a regular file (a FIFO or a device) and is left alone; LOG names "
             "the stamp file";
    // Making the new file and renaming it over LOG both need write permission in the directory, so
    // they share these causes. Only the rename can also fail on the sticky rule about who owns the
    // old file, hence the extra words for kName.
    case ReplaceEnd::kCreate:
    case ReplaceEnd::kName:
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
      // With the shared causes dealt with, the two ends part, so that the message tells which step
      // failed.
      if (result.end == ReplaceEnd::kCreate)
        return log + ": cannot make a new file in " + dir + ": " + words + kept;
      return log + ": cannot give the new stamp the name " + temporary_name(place_of(log).base) +
             " on its way: " + words + kept;
    case ReplaceEnd::kWrite:
      // EFBIG arrives as an error only because stamp_main ignores SIGXFSZ; by default that signal
      // would end the process before any message.
      if (result.error == EFBIG) {
        return log + ": " + words + ": the file-size limit of this process (ulimit -f) is below " +
               "the " + std::to_string(size) + " bytes of the stamp" + kept;
      }
      // Space can run out here although the file could be made, as its data is stored only when it
      // is written.
      if (no_space(result.error)) {
        return log + ": " + words + ": free some space on the file system of " + dir + kept;
      }
      return log + ": cannot write the new stamp: " + words + kept;
  }
  // For an end that the switch does not name.
  return log + ": " + words;
}

std::string record_name(Mailer mailer) { return words_of(mailer).record; }

std::string record_message(Mailer mailer, std::span<const std::string> files,
                           const RecordRead& read, std::span<const std::string> nodes,
                           const std::string& user) {
  const RecordWords& w = words_of(mailer);
  // `files` must hold at least one path, for this is looked up even when there is no fault to
  // report.
  const std::string& file = files[read.file];
  // Some faults, such as a compressed file, come without an errno, and then there are no system
  // words to quote.
  const std::string what = read.error != 0 ? cli::error_words(read.error) : std::string();
  switch (read.fault) {
    // No fault still leaves two outcomes, a time found or no such session, told apart after the
    // switch.
    case RecordFault::kNone: break;
    case RecordFault::kOpen:
    case RecordFault::kRead:
      // read_record passes over a rotation that does not exist, so a missing file reported from
      // opening is the first one, the mailer's current record.
      if (read.error == ENOENT) {
        return file + ": " + what + "; give the path of " + w.record + " (" + w.where + ")";
      }
      if (refused(read.error)) {
        return file + ": " + what + "; user " + user + " must be able to read " + w.record +
               " (a member of the group that owns it, say)";
      }
      return file + ": cannot read it: " + what;
    case RecordFault::kNotAFile:
      return file + (read.error == EISDIR ? " is a directory" : " is not a regular file") +
             "; give the path of " + w.record + " file";
    // read_record tells this by the first two bytes of the file, not by its name, so a renamed
    // rotation is caught too.
    case RecordFault::kCompressed:
      return file + " is compressed, and cannot be read from its end; give " + w.record +
             " and only its rotations that are not compressed (logrotate's delaycompress keeps "
             "the newest rotation so)";
    // Reported only after read_record has scanned the file three times and it shrank each time.
    case RecordFault::kShrank: return file + " kept getting shorter while it was read; try again";
    case RecordFault::kTooLarge:
      return file + " is far larger than " + w.record +
             " ever is, and was not read; give the path of " + w.record + " (" + w.where + ")";
  }
  if (read.when) return {};
  // The addresses are joined with "or", since a session with any of them would have done: three
  // give "1:2/3, 1:2/4 or 1:2/5".
  std::string which;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (i > 0) which += i + 1 == nodes.size() ? " or " : ", ";
    which += nodes[i];
  }
  // The files are joined with "and", since the session was in none of them, and the verb below
  // follows their number: "a.log and a.log.1 hold no session with 1:2/3 that binkd ended OK".
  std::string read_files;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i > 0) read_files += i + 1 == files.size() ? " and " : ", ";
    read_files += files[i];
  }
  return read_files + (files.size() == 1 ? " holds" : " hold") + " no session with " + which + " " +
         w.ended + "; the stamp is left as it was";
}

}  // namespace mirzel
