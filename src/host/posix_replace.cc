// The real host's replacements: a bulletin written to a file with no name
// in the directory it belongs to, and given its name only at the end (the
// work itself is the OS layer's NewFile).
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "host/path_name.h"
#include "host/posix_host.h"
#include "os/heritage.h"
#include "os/path_place.h"

namespace mirzel {
namespace {

// The hidden names of new bulletins where they cannot be made unnamed:
// ".mirzel-" and eight random letters.
constexpr char kTemporaryPrefix[] = ".mirzel-";

}  // namespace

OpenResult PosixHost::open_write_existing(const std::string& path) {
  const std::string native = native_path(path);
  for (;;) {
    const int fd = ::open(native.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) return {0, fd, false};
    if (errno != EINTR) break;
  }
  return {errno == ENOENT ? refine_missing(native) : errno, -1};
}

PosixHost::Replacement* PosixHost::replacement(Handle h) {
  if (h < 0) return nullptr;
  const auto it = std::find_if(replacements_.begin(), replacements_.end(),
                               [h](const Replacement& r) { return r.handle == h; });
  return it == replacements_.end() ? nullptr : &*it;
}

ReplacementResult PosixHost::open_replacement(const std::string& path, Handle like) {
  const auto free_place = std::find_if(replacements_.begin(), replacements_.end(),
                                       [](const Replacement& r) { return r.handle < 0; });
  // Never met: a run makes one replacement for each of its bulletins.
  if (free_place == replacements_.end()) return {EMFILE, -1, {}};
  Replacement& r = *free_place;
  if (const int error = resolve_place(native_path(path), r.directory, r.name); error != 0) {
    r.reset();
    // A missing directory, as for every other open of a bulletin.
    return {error == ENOENT ? ENOTDIR : error, -1, {}};
  }
  ReplacementResult result;
  struct stat st {};
  result.replaces = ::fstatat(r.directory.get(), r.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0
                        ? identity_of(st)
                        : FileIdentity{errno, FileKind::kOther, 0, 0};
  if (result.replaces.error == 0 && result.replaces.kind == FileKind::kDirectory) {
    r.reset();
    return {EISDIR, -1, {}};
  }
  // The run removes a temporary name itself when a signal ends it: the
  // file is closed at the end of every run.
  r.file.emplace(r.directory.get(), RandomName{kTemporaryPrefix}, WhileNamed::kLetSignalsIn, 0666);
  if (const int error = r.file->error(); error != 0) {
    r.reset();
    return {error, -1, {}};
  }
  if (like >= 0 && ::fstat(like, &st) == 0) take_after(r.file->fd(), heritage_of(st));
  r.handle = r.file->fd();
  result.handle = r.handle;
  return result;
}

PlaceResult PosixHost::put_in_place(const Handle* handles, std::size_t count) {
  Placing places[4] = {};
  if (count > 4) return {EINVAL, 0, false};
  for (std::size_t i = 0; i < count; ++i) {
    Replacement* const r = replacement(handles[i]);
    if (r == nullptr) return {EBADF, i, false};
    places[i] = {&*r->file, &r->name};
  }
  const Placed placed = mirzel::put_in_place(places, count);
  return {placed.error, placed.failed, placed.flushing};
}

void PosixHost::Replacement::reset() {
  // The file before the directory it is named in.
  file.reset();
  directory = Descriptor();
  name.clear();
  handle = -1;
}

int PosixHost::close_replacement(Replacement& r) {
  const int error = r.file->close();
  r.reset();
  return error;
}

}  // namespace mirzel
