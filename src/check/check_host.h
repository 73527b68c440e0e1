// The host mirzel-check lets a whole run go through. Inputs are read for
// real through BoardFiles; every bulletin is made in memory only, after
// the file system was asked what its open would meet; what the run's
// process would meet besides (its descriptor numbers, the file-size limit,
// the free room of each file system) is played out from RunLimits and the
// board's answers. Where a run would wait (a FIFO, a read that gives
// nothing) the host stops the run as an interrupt would, and says why.
// The console is discarded: nothing is learnt from it.
#ifndef MIRZEL_CHECK_CHECK_HOST_H_
#define MIRZEL_CHECK_CHECK_HOST_H_

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "check/board_files.h"
#include "host/host.h"

namespace mirzel {

inline constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

// What the process of a run is allowed, as the check found its own.
struct RunLimits {
  std::uint64_t file_size = kNoLimit;             // RLIMIT_FSIZE, in bytes
  std::uint64_t descriptors = kNoLimit;           // RLIMIT_NOFILE: numbers below it may be opened
  std::vector<int> open_descriptors = {0, 1, 2};  // open when the run starts
  bool write_limits = true;                       // false: bulletins grow without any limit
};

enum class WaitKind {
  kNone,
  kWriter,  // an input that is a FIFO: its open waits for a writer
  kReader,  // a bulletin that is a FIFO: its open waits for a reader
  kRead,    // a read gave nothing within the bound
};

struct RunWait {
  WaitKind kind = WaitKind::kNone;
  std::string path;  // as the run names it
};

// What stopped an open or a write of the run, beyond the file's own errno.
struct LimitMet {
  std::vector<int> open_descriptors;  // an open refused with EMFILE: those open then
  std::vector<std::string> holders;   // and what holds each ("" when open at the start)
  std::uint64_t free_bytes = 0;       // a write refused for room: what was free at first
};

// The first bytes of a regular file as the run read them from its start:
// as many as it read, kRecordHeadSize at most, and whether that is all the
// file holds.
struct FileHead {
  std::string bytes;
  bool whole = false;
};

class CheckHost final : public Host {
 public:
  CheckHost(BoardFiles& files, RunLimits limits);
  ~CheckHost() override;

  const RunWait& wait() const { return wait_; }
  const LimitMet& limit_met() const { return limit_met_; }
  // The check itself ran out of memory while it played the run: what the
  // run's account says is then no foretelling.
  bool out_of_memory() const { return out_of_memory_; }
  // The bytes the run has left in the bulletin that `path` names now;
  // null when it wrote none there. Valid while the host lives.
  const std::string* written(const std::string& path);
  // What the run read first of the regular file it opened for reading as
  // `path`; null when it opened none so. Valid while the host lives.
  const FileHead* head_read(const std::string& path) const;

  void clear_screen() override {}
  int write_console(std::string_view) override { return 0; }
  int write_console_line(std::string_view) override { return 0; }
  int write_console_echo(std::string_view) override { return 0; }
  void bound_console() override {}
  bool console_interactive() override { return false; }
  void discard_typeahead() override {}
  void wait_key() override {}

  // Fills the closed standard descriptors as a run does; the only
  // interrupt is the one the host asks for where the run would wait.
  int arm() override;
  int take_interrupt() override;
  void restore() override {}

  OpenResult open_read(const std::string& path, Sharing sharing) override;
  OpenResult open_write(const std::string& path) override;
  OpenResult open_write_existing(const std::string& path) override;
  // A replacement is made in memory too, and no read of its name sees it:
  // the run puts it in place only at its end, and the check names nothing.
  ReplacementResult open_replacement(const std::string& path, Handle like) override;
  PlaceResult put_in_place(const Handle* handles, std::size_t count) override;
  FileIdentity identify(const std::string& path) override;
  FileIdentity identify_open(Handle h) override;
  int truncate(Handle h) override;
  IoResult read_block(Handle h, char* buffer, std::size_t max) override;
  IoResult write(Handle h, const char* data, std::size_t n) override;
  int close(Handle h) override;

  void raise_signal(int) override {}

 private:
  // A bulletin file as the run leaves it so far.
  struct Target {
    FileIdentity identity;
    bool made = false;  // made by the run, at directory/name
    FileIdentity directory;
    std::string name;
    bool rewritten = false;  // cut by the run (or made): its bytes are these
    std::string bytes;
    std::uint64_t allocated = 0;  // bytes of blocks it holds on its file system
    std::string placed_at;        // a replacement put in place: the path it took
    SpaceLook space;
  };
  struct Open {
    std::string path;
    bool writing = false;
    Handle real = -1;  // a read of the board's file
    int target = -1;   // a bulletin, written or read back
    std::size_t offset = 0;
    Handle directory = -1;     // a replacement's: the directory it is to be named in
    FileHead* head = nullptr;  // a regular file's first read: where its bytes are kept
  };

  // The lowest free descriptor number, as the kernel hands them out, or -1
  // when it is past the limit (EMFILE); `holder` names what takes it.
  Handle take_descriptor(const std::string& holder);
  void release_descriptor(Handle h);
  // The bulletin the run has made, or cut and rewritten, that `path`
  // names now; -1 when none.
  int rewritten_at(const std::string& path);
  int made_at(const CreateLook& look) const;
  int stop_to_wait(WaitKind kind, const std::string& path);
  OpenResult open_for_writing(const std::string& path, bool create);
  // Takes an inode of device `device` for a new file: false when the file
  // system has none left.
  bool take_inode(std::uint64_t device, const SpaceLook& space);
  IoResult put(Target& t, const char* data, std::size_t n);

  BoardFiles& files_;
  const RunLimits limits_;
  std::map<int, std::string> descriptors_;  // open numbers, and what holds each
  std::map<Handle, Open> open_;
  std::vector<Target> targets_;
  std::map<std::string, FileHead> heads_;                // by the path the run read them by
  std::map<std::uint64_t, std::uint64_t> room_;          // free bytes left, by device
  std::map<std::uint64_t, std::uint64_t> inodes_taken_;  // by files made, by device
  RunWait wait_;
  bool interrupt_ = false;
  bool out_of_memory_ = false;
  LimitMet limit_met_;
};

}  // namespace mirzel

#endif  // MIRZEL_CHECK_CHECK_HOST_H_
