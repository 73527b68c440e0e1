// The checks of -o OUT, made with fstatat(2) on the directory it is in.
#include "view/output_place.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/path_name.h"
#include "input/config.h"
#include "input/config_layout.h"
#include "os/descriptor.h"
#include "os/file_identity.h"

namespace mirzel {
namespace {

// A MIRZEL.CFG of the lines a run reads at most (config_layout.h), each of
// at most 32,767 bytes, is shorter than this.
constexpr std::size_t kMostConfigBytes = 4 << 20;

// The place of a name: the directory that holds it, and the name.
struct Place {
  FileIdentity directory;
  std::string base;
};

bool same_place(const Place& a, const Place& b) {
  return a.directory.error == 0 && b.directory.error == 0 && same_file(a.directory, b.directory) &&
         a.base == b.base;
}

FileIdentity identity_at(int dir, const std::string& path) {
  struct stat st {};
  if (::fstatat(dir, path.c_str(), &st, 0) != 0) return {errno, FileKind::kOther, 0, 0};
  return identity_of(st);
}

// The lines of a DOS text file as a run reads them: CR LF or a lone CR
// ends a line, a lone LF does not, NUL is dropped, 0x1A ends the data.
std::vector<std::string> dos_lines(const std::string& bytes) {
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\x1a') break;
    if (c == '\0') continue;
    if (c == '\r') {
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      lines.emplace_back();
      continue;
    }
    lines.back() += c;
  }
  if (lines.back().empty()) lines.pop_back();
  return lines;
}

// The bytes of the regular file `name` in `dir`, at most the bound; empty
// when it is missing, not regular, or cannot be read.
std::string config_bytes(int dir) {
  const Descriptor fd(::openat(dir, kConfigName, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid() || identify_descriptor(fd.get()).kind != FileKind::kRegular) return "";
  std::string bytes;
  char buffer[4096];
  while (bytes.size() < kMostConfigBytes) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

// What a board in `dir` holds that the output must not take: why, for
// the first of its files that is the output (`out`, at `place`).
std::string board_refusal(int dir, const std::string& where, const FileIdentity& out,
                          const Place& place) {
  const FileIdentity config = identity_at(dir, kConfigName);
  if (config.error != 0) return "";
  if (out.error == 0 && same_file(out, config))
    return std::string("it is the board's ") + kConfigName;
  // Only a regular one is opened for its logs: a device that a board's
  // user links in its place (a serial line, a watchdog) acts on the open.
  if (config.kind != FileKind::kRegular) return "";
  const std::vector<std::string> lines = dos_lines(config_bytes(dir));
  for (int k = 0; k < kNetSlots; ++k) {
    const auto at = static_cast<std::size_t>(line_of(k, RecordField::kLogPath) - 1);
    if (at >= lines.size()) break;
    const std::string log = native_path(lines[at]);
    if (log.empty()) continue;
    const FileIdentity file = identity_at(dir, log);
    const std::size_t slash = log.find_last_of('/');
    const Place log_place{identity_at(dir, parent_directory(log)),
                          slash == std::string::npos ? log : log.substr(slash + 1)};
    if ((out.error == 0 && file.error == 0 && same_file(out, file)) ||
        same_place(place, log_place)) {
      return "it is the log of network " + std::to_string(k + 1) + " in " + where;
    }
  }
  return "";
}

std::string kind_refusal(const struct stat& st) {
  const char* what = S_ISLNK(st.st_mode)                          ? "a symbolic link"
                     : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                     : S_ISFIFO(st.st_mode)                       ? "a FIFO"
                     : S_ISSOCK(st.st_mode)                       ? "a socket"
                     : S_ISDIR(st.st_mode)                        ? "a directory"
                                                                  : "not a regular file";
  return std::string("it is ") + what +
         "; -o makes a new file or replaces a regular one, never anything else";
}

}  // namespace

std::string output_refusal(int dir, const std::string& base,
                           const std::vector<std::string>& inputs) {
  struct stat st {};
  FileIdentity out{ENOENT, FileKind::kOther, 0, 0};
  if (::fstatat(dir, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!S_ISREG(st.st_mode)) return kind_refusal(st);
    out = identity_of(st);
  } else if (errno != ENOENT) {
    return "";  // the making of the new file meets the same error and says it
  }
  for (const std::string& name : inputs) {
    const FileIdentity in =
        name == "-" ? identify_descriptor(STDIN_FILENO) : identify_path(name.c_str());
    if (out.error == 0 && in.error == 0 && same_file(out, in)) {
      return "it is " + std::string(name == "-" ? "standard input" : "a file") + " this view reads";
    }
  }
  const Place place{identify_descriptor(dir), base};
  std::string why = board_refusal(AT_FDCWD, kConfigName, out, place);
  if (why.empty())
    why = board_refusal(dir, std::string("the ") + kConfigName + " of its directory", out, place);
  return why;
}

}  // namespace mirzel
