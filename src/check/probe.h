// What mirzel-check asks of the file system beyond what a run asks: what
// kind of file a path names, which file that is, and whether creating it
// would succeed. Nothing here opens a file.
#ifndef MIRZEL_CHECK_PROBE_H_
#define MIRZEL_CHECK_PROBE_H_

#include <string>

namespace mirzel {

enum class PathKind { kNone, kRegular, kDirectory, kFifo, kDevice, kOther };

// Every path is in this host's spelling (see native_path).
class Probe {
 public:
  Probe() = default;
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;
  virtual ~Probe() = default;

  // What `path` names, symbolic links followed; kNone when nothing is there
  // or it cannot be looked at.
  virtual PathKind kind(const std::string& path) = 0;

  // A name of the file at `path` that two paths share exactly when they
  // name one file: its device and inode when it exists, its directory's
  // and its own name when only the directory does; empty otherwise.
  virtual std::string identity(const std::string& path) = 0;

  // The errno that creating or replacing `path` for writing would meet, 0
  // when it would succeed. Nothing is created or changed.
  virtual int create_error(const std::string& path) = 0;
};

// The real file system, as the effective user sees it.
class PosixProbe final : public Probe {
 public:
  PathKind kind(const std::string& path) override;
  std::string identity(const std::string& path) override;
  int create_error(const std::string& path) override;
};

// Makes `path` the current directory; returns 0 or the errno met.
int change_directory(const std::string& path);

}  // namespace mirzel

#endif  // MIRZEL_CHECK_PROBE_H_
