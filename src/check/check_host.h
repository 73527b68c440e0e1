// The host mirzel-check lets a whole run go through. Files are read for
// real through another host; bulletins are made in memory only, after the
// file system has been asked whether creating them would succeed; the
// console is kept. What the run did is kept as a list of events.
#ifndef MIRZEL_CHECK_CHECK_HOST_H_
#define MIRZEL_CHECK_CHECK_HOST_H_

#include <map>
#include <string>
#include <vector>

#include "check/probe.h"
#include "host/host.h"

namespace mirzel {

enum class EventKind {
  kConsole,     // text: the bytes written
  kOpenRead,    // text: the path; error: the errno met, 0 on success
  kCreate,      // text: the path; error: the errno met, 0 on success
  kCloseRead,   // a file opened for reading was closed
  kCloseWrite,  // a bulletin was closed
};

struct HostEvent {
  EventKind kind;
  std::string text;
  int error = 0;
};

class CheckHost final : public Host {
 public:
  // Reads go to `files`; `probe` answers for creates and identities.
  CheckHost(Host& files, Probe& probe);
  ~CheckHost() override;

  // The configuration file and the log of every entry of the table: no
  // bulletin may name one of them.
  void set_inputs(std::vector<std::string> paths) { inputs_ = std::move(paths); }

  // The index in `inputs` of the input that `path` names, or -1. An input
  // counts while it is a regular file or a FIFO, or a bulletin this run
  // made.
  int input_named_by(const std::string& path);

  const std::vector<HostEvent>& events() const { return events_; }

  // The first input found to be a FIFO, empty when none was: it is not
  // opened (that could take a writer's data or wait for ever), and the
  // open fails, so nothing past it is known.
  const std::string& fifo_input() const { return fifo_input_; }

  // Console: kept, never shown; nobody is asked for a key.
  void clear_screen() override {}
  int write_console(std::string_view bytes) override;
  int write_console_line(std::string_view text) override;
  int write_console_echo(std::string_view text) override { return write_console_line(text); }
  void bound_console() override {}
  bool console_interactive() override { return false; }
  void discard_typeahead() override {}
  void wait_key() override {}

  // No signal is watched: a check has no interrupt of its own.
  int arm() override { return 0; }
  int take_interrupt() override { return 0; }
  void restore() override {}

  OpenResult open_read(const std::string& path, Sharing sharing) override;
  OpenResult open_write(const std::string& path) override;
  // As the probe sees it, with the bulletins this run made in memory
  // counted as files: the run's own check that a bulletin names no input
  // then decides as it would on disk.
  FileIdentity identify(const std::string& path) override;
  FileIdentity identify_open(Handle h) override;
  int truncate(Handle h) override;
  IoResult read_block(Handle h, char* buffer, std::size_t max) override;
  IoResult write(Handle h, const char* data, std::size_t n) override;
  int close(Handle h) override;

  void raise_signal(int) override {}

 private:
  // A bulletin the run made: what it would hold on disk so far.
  struct Made {
    std::string identity;
    std::string bytes;
    std::string path;
  };
  struct Open {
    Handle inner = -1;  // a handle of `files_`, or -1 for a made file
    int made = -1;      // index in made_, or -1
    bool writing = false;
    std::size_t offset = 0;
  };
  int made_index(const std::string& identity) const;

  Host& files_;
  Probe& probe_;
  std::vector<std::string> inputs_;
  std::vector<Made> made_;
  std::map<Handle, Open> open_;
  Handle next_handle_ = 1000;
  std::vector<HostEvent> events_;
  std::string fifo_input_;
};

}  // namespace mirzel

#endif  // MIRZEL_CHECK_CHECK_HOST_H_
