// Words for the failures and waits of a run's account.
#include "check/explain.h"

#include <errno.h>

#include <algorithm>

#include "check/board_reading.h"
#include "check/texts.h"
#include "cli/command_line.h"
#include "failure/failure_message.h"
#include "input/config.h"
#include "input/line_reader.h"

namespace mirzel {
namespace {

// Turns one failure or wait from a run's account into a Finding: a line of MIRZEL.CFG and a text.
// explain_failure gets the line from failure_line, picks a text builder by the role of the file,
// and joins the run's own message to the cause the builder names. The builders go by failure code,
// path verdict and error number, and look at the board again through RunFacts.files where a number
// has several causes. RunFacts holds references, so what it refers to must outlive the call.
constexpr std::size_t kLongestName = 77;

int log_line(int network) { return line_of(network, RecordField::kLogPath); }

// The pass last begun decides: a second entry in passes means the second path. With no entry yet
// the answer is the first path's line.
int bulletin_line(const RunAccount& account) {
  return account.passes.size() > 1 ? kBulletinPath2Line : kBulletinPath1Line;
}

bool is(const FailureAccount& f, FailureCode code) { return f.code == code; }

// What the name rules say of a path that breaks them.
std::string rule_text(const FailureAccount& f, const std::string& what) {
  const std::string shown = visible(f.path);
  switch (f.path_check.verdict) {
    case PathVerdict::kEmpty: return what + " is empty";
    case PathVerdict::kNoSuchDrive:
    case PathVerdict::kDriveRooted:
      return shown + " starts with a drive letter; there are none here";
    case PathVerdict::kBadName: {
      const std::string rule = rule_words(f.path, f.path_check);
      return shown + " breaks the name rules" + (rule.empty() ? "" : ": " + rule);
    }
    case PathVerdict::kOk: break;
  }
  return {};
}

// A missing file that is a symbolic link to nothing, or a loop of links,
// named as such; empty when `path` is neither.
std::string link_text(BoardFiles& files, const std::string& path, const std::string& shown,
                      int error) {
  const PathLook p = files.look(path);
  // The link itself is there but following it fails, which an open reports as a plain ENOENT; only
  // a look at the link tells this from a file that is absent.
  if (p.link && p.follow_error == ENOENT) {
    return shown + " is a symbolic link to " + visible(p.target) + ", which does not exist";
  }
  if (p.link && p.follow_error == ELOOP) return shown + " is a loop of symbolic links";
  if (error == ELOOP) return "the way to " + shown + " goes round a loop of symbolic links";
  return {};
}

// The descriptors a run holds when it may open no more.
std::string descriptor_text(const RunFacts& k, int error) {
  // ENFILE is the limit of the whole system; the run's own descriptors, listed below, explain only
  // EMFILE.
  if (error == ENFILE) return "the system has no room for another open file";
  const LimitMet& m = k.limit;
  std::string taken;
  // Neighbours with the same holder share one entry; holders runs parallel to open_descriptors and
  // must be as long. Descriptors 0, 1, 2 with no holder and 3 held by a log give "0, 1, 2 open
  // when it starts; 3 by" and the log's name. A holder that comes back after another gets a new
  // entry.
  for (std::size_t i = 0; i < m.open_descriptors.size();) {
    std::size_t j = i;
    std::string numbers;
    // Appended piece by piece: g++ 12 with LTO misjudges "text" + string.
    while (j < m.open_descriptors.size() && m.holders[j] == m.holders[i]) {
      if (j != i) numbers += ", ";
      numbers += std::to_string(m.open_descriptors[j]);
      ++j;
    }
    const std::string& holder = m.holders[i];
    if (!taken.empty()) taken += "; ";
    taken += numbers;
    taken += holder.empty() ? std::string(" open when it starts") : " by " + visible(holder);
    // j is at least i + 1, since the first comparison is of i with itself, so the loop always
    // moves on.
    i = j;
  }
  return "no descriptor is left for it: a run may hold " +
         std::to_string(m.open_descriptors.size()) + " (ulimit -n), and holds them all: " + taken;
}

std::string lf_text(BoardFiles& files, const std::string& path) {
  // The hint needs a LF and no CR within these bytes, one more than the longest line. Otherwise
  // the text is empty, so callers append the result without a test.
  const std::string head = first_bytes(files, path, kMaxText + 1);
  if (head.find('\n') == std::string::npos || head.find('\r') != std::string::npos) return {};
  return "; the file has LF line ends, which a run reads as one line";
}

// `shown` is how the text names `path`.
std::string unreadable_text(const RunFacts& k, const std::string& path, const std::string& shown,
                            int error) {
  switch (error) {
    case ENOENT: {
      const std::string link = link_text(k.files, path, shown, error);
      // link_text is empty for a name that is simply absent, hence the second text. Under ELOOP
      // below it has words in each case, so its result is used as it is.
      return link.empty() ? "there is no file " + shown : link;
    }
    case ELOOP: return link_text(k.files, path, shown, error);
    case EACCES:
    case EPERM:
      if (k.files.look_read(path).kind == FileKind::kDevice) return shown + " is a device";
      return shown + " cannot be read by " + k.options.user + " (owner, mode)";
    case EMFILE:
    case ENFILE: return descriptor_text(k, error);
    case ENAMETOOLONG: return "a name in " + shown + " is too long for the file system";
    case EISDIR: return shown + " is a directory";
    default: break;
  }
  return "reading " + shown + ": " + cli::error_words(error);
}

std::string config_text(const FailureAccount& f, const RunFacts& k) {
  const std::size_t n = k.lines.size();
  if (is(f, FailureCode::kSubscriptOutOfRange)) {
    return "a twelfth network record begins here; eleven at most";
  }
  if (is(f, FailureCode::kOutOfStringSpace)) {
    return "the line is longer than " + grouped(kMaxText) + " bytes" +
           lf_text(k.files, kConfigName);
  }
  if (is(f, FailureCode::kInputPastEnd)) {
    const int line = f.config_line;
    if (record_of(line) < 0) {
      const std::string why =
          line <= 1 ? "the file is empty" : "the file ends after line " + std::to_string(line - 1);
      return why + "; nine header lines come first";
    }
    const int first = line_of(record_of(line), RecordField::kNetName);
    const int have = line - first;
    // A lone empty line after the last record gets words of its own, as it may not look like a
    // record. Line numbers count from 1, hence the bound with <= and the index first - 1.
    if (have == 1 && static_cast<std::size_t>(first) <= n && k.lines[first - 1].empty()) {
      return "an empty line after the last record begins a record of its own";
    }
    return "the file ends inside the record that begins here, after " + std::to_string(have) +
           " of its five lines";
  }
  // ENOENT can also come from a link to nothing. look's own error tells that the name itself is
  // absent; otherwise unreadable_text goes on to name the link.
  if (f.op == FileOp::kOpenRead && f.error == ENOENT && k.files.look(kConfigName).error != 0) {
    return "there is no file MIRZEL.CFG here (upper case, exactly)";
  }
  return unreadable_text(k, kConfigName, kConfigName, f.error);
}

std::string log_text(const FailureAccount& f, const RunFacts& k) {
  const std::string shown = visible(f.path);
  if (f.path_check.verdict != PathVerdict::kOk) return rule_text(f, "the log path");
  if (f.op == FileOp::kOpenRead && f.error == ENOTDIR) {
    return "a directory on the way to " + shown + " does not exist";
  }
  if (is(f, FailureCode::kInputPastEnd)) return shown + " holds no non-empty line";
  if (is(f, FailureCode::kOutOfStringSpace)) {
    return "the first non-empty line of " + shown + " is longer than " + grouped(kMaxText) +
           " bytes" + lf_text(k.files, f.path);
  }
  return unreadable_text(k, f.path, shown, f.error);
}

std::string create_text(const FailureAccount& f, const RunFacts& k) {
  const std::string shown = visible(f.path);
  if (f.path_check.verdict != PathVerdict::kOk) return rule_text(f, "the path");
  // input numbers the run's inputs: 0 is the configuration, n is the log of network n - 1, and a
  // negative value means none of them. So 3 leads to the log line of the network with index 2.
  if (f.input == 0) return shown + " is MIRZEL.CFG; a run never writes over it";
  if (f.input > 0) {
    return shown + " is the log of line " + std::to_string(log_line(f.input - 1)) +
           "; a run never writes over its inputs";
  }
  switch (f.error) {
    case ENOENT: {
      // Creating makes a missing file, so ENOENT here means a missing directory: the one the path
      // names or, for a link, the one its target lies in.
      const PathLook p = k.files.look(f.path);
      if (p.link) {
        return shown + " is a symbolic link to " + visible(p.target) +
               ", whose directory does not exist";
      }
      return "the directory of " + shown + " does not exist";
    }
    case ENOTDIR: return "a name on the way to " + shown + " is a file, not a directory";
    case EACCES:
    case EPERM:
      return shown + " cannot be created or replaced here by " + k.options.user + " (owner, mode)";
    case EISDIR: return shown + " is a directory";
    case EROFS: return shown + " is on a read-only file system";
    case ETXTBSY: return shown + " is a program that is running";
    case ENOSPC: return "the file system of " + shown + " has no free inode for a new file";
    case EDQUOT: return "the disk quota of " + k.options.user + " is used up";
    case ENXIO: return shown + " is a socket";
    case ELOOP:
    case EMFILE:
    case ENFILE:
    case ENAMETOOLONG: return unreadable_text(k, f.path, shown, f.error);
    default: break;
  }
  return "creating " + shown + ": " + cli::error_words(f.error);
}

std::string write_text(const FailureAccount& f, const RunFacts& k) {
  const std::string shown = visible(f.path);
  // With no pass the subtraction wraps to the largest size_t, which fails the bound below and
  // gives "takes more". The same words serve when full_bytes has no entry for this pass.
  const std::size_t pass = k.account.passes.size() - 1;
  const std::string takes =
      pass < k.full_bytes.size() ? "takes " + grouped(k.full_bytes[pass]) + " bytes" : "takes more";
  const std::uint64_t got = k.account.passes.empty() ? 0 : k.account.passes.back().bytes;
  switch (f.error) {
    case EFBIG:
      return "the bulletin " + takes + ", and the file-size limit (ulimit -f) is " +
             grouped(k.options.limits.file_size) + " bytes: a run writes the first " +
             grouped(got) + " and stops";
    // A write that fell short with no error number is told as a full file system.
    case 0:
    case ENOSPC:
      return "the file system of " + shown + " has " + grouped(k.limit.free_bytes) +
             " bytes free, and the bulletin " + takes + ": a run writes " + grouped(got) +
             " and stops";
    case EDQUOT: return "the disk quota of " + k.options.user + " is used up";
    default: break;
  }
  return "writing " + shown + ": " + cli::error_words(f.error);
}

}  // namespace

int failure_line(const FailureAccount& f, const RunAccount& account) {
  switch (f.role) {
    case FileRole::kConfig:
      // A directory can be opened for reading and fails only at the read, with EISDIR. Both cases
      // concern the file as a whole, so no line is named.
      if (f.op == FileOp::kOpenRead || (f.op == FileOp::kRead && f.error == EISDIR)) return 0;
      // The end of the data stands on the last header line there is, or on
      // the first line of the record it cuts short.
      if (f.code == FailureCode::kInputPastEnd) {
        const int record = record_of(f.config_line);
        return record < 0 ? std::max(f.config_line - 1, 1) : line_of(record, RecordField::kNetName);
      }
      return f.config_line;
    case FileRole::kLog: return log_line(f.network);
    case FileRole::kBulletin: return bulletin_line(account);
    case FileRole::kNone: break;
  }
  if (f.code == FailureCode::kIllegalFunctionCall && f.network >= 0) {
    return line_of(f.network, RecordField::kNetName);
  }
  return f.config_line;
}

Finding explain_failure(const FailureAccount& f, const RunFacts& k) {
  const int line = failure_line(f, k.account);
  std::string why;
  switch (f.role) {
    case FileRole::kConfig: why = config_text(f, k); break;
    case FileRole::kLog: why = log_text(f, k); break;
    case FileRole::kBulletin:
      why = f.op == FileOp::kWrite ? write_text(f, k) : create_text(f, k);
      break;
    case FileRole::kNone:
      // line may be 0 or lie past the lines read, and both must be kept out before line - 1 is an
      // index. A name of 80 bytes gives "the name is 80 bytes; at most 77 can be centred".
      if (f.code == FailureCode::kIllegalFunctionCall && line > 0 &&
          static_cast<std::size_t>(line) <= k.lines.size()) {
        why = "the name is " + std::to_string(k.lines[line - 1].size()) + " bytes; at most " +
              std::to_string(kLongestName) + " can be centred";
      }
      break;
  }
  std::string text(failure_message(f.code));
  if (!why.empty()) text += ": " + why;
  return {line, Severity::kError, text};
}

Finding explain_setup(FailureCode code, const RunFacts& k) {
  return {0, Severity::kError,
          std::string(failure_message(code)) +
              ": a run fails before its first step, as it puts /dev/null on its closed standard "
              "descriptors: the limit of open files (ulimit -n) is " +
              grouped(k.options.limits.descriptors)};
}

int wait_line(const RunWait& wait, const RunAccount& account) {
  // Until the configuration is loaded a wait belongs to the file as a whole. After that a wait for
  // a reader is at a bulletin, and the other kinds are placed on the log the last pass had come
  // to.
  if (!account.config_loaded) return 0;
  if (wait.kind == WaitKind::kReader) return bulletin_line(account);
  return account.passes.empty() ? 0 : log_line(account.passes.back().net_index);
}

Finding explain_wait(const RunWait& wait, const RunFacts& k) {
  const std::string shown = k.account.config_loaded ? visible(wait.path) : wait.path;
  std::string text;
  switch (wait.kind) {
    case WaitKind::kWriter:
      text = shown +
             " is a FIFO: a run waits there until a writer opens it and sends a line; the "
             "check does not read it";
      break;
    case WaitKind::kReader:
      text = shown + " is a FIFO: a run waits at its open until something reads it";
      break;
    case WaitKind::kRead:
      text = "reading " + shown + " gives nothing within " + std::to_string(kReadBoundMs / 1000) +
             " seconds: a run waits there for as long as nothing comes";
      break;
    case WaitKind::kNone: break;
  }
  return {wait_line(wait, k.account), Severity::kError, text};
}

}  // namespace mirzel
