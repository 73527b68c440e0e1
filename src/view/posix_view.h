// The system's side of mirzel-view: reading a file or standard input in
// pieces, writing through a buffer, an output file that takes its place
// only when whole, and whether standard output is a terminal for colour.
#ifndef MIRZEL_VIEW_POSIX_VIEW_H_
#define MIRZEL_VIEW_POSIX_VIEW_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/descriptor.h"
#include "os/new_file.h"
#include "view/writers.h"

namespace mirzel {

// True when standard output is a terminal and TERM names one that is not
// "dumb", as `ls --color=auto` decides.
bool stdout_takes_colour();

// A file read from start to end in pieces of a fixed size.
class InputStream final {
 public:
  InputStream() = default;
  InputStream(const InputStream&) = delete;
  InputStream& operator=(const InputStream&) = delete;

  // Opens `name` ("-": standard input); 0, or the errno (EISDIR for a
  // directory).
  int open(const std::string& name);
  // The next piece, empty at the end; sets `error` to the errno of a
  // failed read (the piece is then empty).
  std::string_view read(int& error);

 private:
  int fd_ = -1;
  Descriptor owned_;  // the file opened by name
  char buffer_[64 * 1024];
};

// Bytes to a file descriptor through a buffer.
class FdSink final : public ByteSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  FdSink(const FdSink&) = delete;
  FdSink& operator=(const FdSink&) = delete;

  void append(std::string_view bytes) override;
  // Writes out what is buffered; 0, or the errno of the first write that
  // failed (nothing more is written after one).
  int flush();
  // The errno of the first write that failed, 0 while none has.
  int error() const { return error_; }

 private:
  void write_out(std::string_view bytes);
  const int fd_;
  int error_ = 0;
  std::string buffer_;
};

// A new file that replaces PATH only when commit() is called: until then
// it has no name (or, on a file system without unnamed files, a temporary
// one beside PATH, removed by abandon(), by the destructor, and on SIGINT,
// SIGTERM or SIGHUP; the signal then ends the program as it would have).
// Its mode is 0666 less the umask, as a shell's redirection gives. PATH
// must be a place the view may write (see output_refusal()): it is looked
// at before the new file is made, and again before it takes PATH.
class OutputFile final {
 public:
  // `inputs` are the files the view reads.
  OutputFile(const std::string& path, std::vector<std::string> inputs);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // 0 when the temporary file was made, else the errno.
  int error() const { return error_; }
  // Why PATH may not take the output, when it may not (error() is then
  // EPERM); empty when it may.
  const std::string& refusal() const { return refusal_; }
  int fd() const { return file_ ? file_->fd() : -1; }
  // Puts the file in place at PATH and closes it; 0, or the errno (the new
  // file is then gone; EPERM with refusal() when PATH became a place the
  // view may not write).
  int commit();
  void abandon();

 private:
  std::string base_;
  const std::vector<std::string> inputs_;
  std::string refusal_;
  Descriptor directory_;
  std::optional<NewFile> file_;
  int error_ = 0;
};

}  // namespace mirzel

#endif  // MIRZEL_VIEW_POSIX_VIEW_H_
