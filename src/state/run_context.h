// What every routine of a run works with: the host, the file table, the
// step under way and the account of the run. The routines tell the
// context what happens as it happens, and it keeps the account; the data
// a routine makes is passed and returned as values. The routines that end
// a run (fatal_stop, end_run) take it.
#ifndef MIRZEL_STATE_RUN_CONTEXT_H_
#define MIRZEL_STATE_RUN_CONTEXT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "files/file_table.h"
#include "host/host.h"
#include "state/failure_code.h"
#include "state/run_account.h"
#include "state/step.h"

namespace mirzel {

// Thrown to leave the run; only the run driver catches it.
struct RunStop {};

// Thrown by check_break when it takes an interrupt request: the run driver
// reports it ("*Break*") and ends the run.
struct Interrupt : RunStop {
  int signal = 0;  // the signal that asked for it
};

// How the bulletins reach their paths: written there from the first line,
// or (mirzel --keep-last-good) each into a new file that takes the place of
// the old one only at a normal end of the run.
enum class BulletinMode { kInPlace, kKeepLastGood };

class RunContext final {
 public:
  explicit RunContext(Host& host, BulletinMode mode = BulletinMode::kInPlace)
      : host_(host), files_(host), bulletin_mode_(mode) {}
  RunContext(const RunContext&) = delete;
  RunContext& operator=(const RunContext&) = delete;

  Host& host() const { return host_; }
  BulletinMode bulletin_mode() const { return bulletin_mode_; }
  FileTable& files() { return files_; }
  const FileTable& files() const { return files_; }
  // The line buffer that each input's reader takes over at its open and
  // gives back at its close: its room is kept from one file to the next,
  // so a run's heap need not grow again for each log's line.
  std::string& line_room() { return line_room_; }
  const RunAccount& account() const { return account_; }
  // The account, once the run has ended.
  RunAccount take_account() { return std::move(account_); }

  // The step under way: the location a failure report names.
  Step step() const { return step_; }
  // A step of the end of the run, which no interrupt stops.
  void begin_end_step(std::uint16_t number) { step_ = {routine::kEndRun, number}; }

  // The check before every step: records `step` as the one under way and
  // leaves the run there (throws Interrupt) when an interrupt request is
  // pending. While none is, it costs a store and a plain load of the
  // host's flag.
  void check_break(Step step) {
    step_ = step;
    check_break();
  }
  // The same check within the step under way, before each block a file
  // operation reads and after a report: the step a failure names stays.
  void check_break() {
    if (!host_.interrupt_requested()) return;
    if (const int signal = host_.take_interrupt(); signal != 0) leave_on_interrupt(signal);
  }

  // What the run did, told as it happens.
  // A line of MIRZEL.CFG was read, as it reads; then the whole file, with
  // `networks` records.
  void config_line_read(std::string_view line) { account_.config_lines.emplace_back(line); }
  void config_loaded(std::int16_t networks);
  // A bulletin pass begins, for the file `bulletin_path`; its frames are
  // then built for the style letter `style`.
  void pass_begins(std::string_view bulletin_path);
  void pass_style(char style) { pass().style = style; }
  // The pass's bulletin was opened: made anew or replaced.
  void bulletin_opened(BulletinFate fate) { pass().fate = fate; }
  // What the pass's bulletin has taken so far.
  void bulletin_took(std::uint64_t bytes) { pass().bytes = bytes; }
  // The pass reaches the network at `index` of the table, and reads from
  // its log the line it echoes and the time cut from it.
  void network_reached(std::int16_t index) { pass().net_index = index; }
  void network_read(std::string_view echoed_line, std::string_view time_text);

  // How the run ends. Records a failure reported at the step under way,
  // `site` telling where it was met, and makes it the end reason. Growing
  // the account may fail for want of memory; the run's course does not
  // depend on it, so the failure's report stands either way.
  void failed(FailureCode code, const FailureSite& site) noexcept;
  // The end by an interrupt asked for by `signal`.
  void interrupted(int signal);
  // The end on the invalid style letter `letter`.
  void invalid_style(std::string_view letter);
  // Room for the failures the end of a run may add, so that it need not
  // grow the list then.
  void reserve_failures(std::size_t n) { account_.failures.reserve(n); }

 private:
  PassAccount& pass() { return account_.passes.back(); }
  [[noreturn]] void leave_on_interrupt(int signal);

  Host& host_;
  FileTable files_;  // numbers 1 and 2
  Step step_{};      // the step under way
  RunAccount account_;
  const BulletinMode bulletin_mode_;
  std::string line_room_;
};

}  // namespace mirzel

#endif  // MIRZEL_STATE_RUN_CONTEXT_H_
