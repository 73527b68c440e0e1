// Everything a run holds, from its first step to its end.
#ifndef MIRZEL_RUN_RUN_STATE_H_
#define MIRZEL_RUN_RUN_STATE_H_

#include <cstdint>
#include <string>

#include "failure/run_end.h"
#include "failure/step.h"
#include "host/host.h"
#include "input/config.h"
#include "input/input_file.h"

namespace mirzel {

// One of the run's two file numbers.
struct FileSlot {
  bool open = false;
  bool writing = false;
  Handle handle = -1;
  InputFile input;      // when reading
  std::string pending;  // when writing: bytes not yet written out
};

struct RunState {
  explicit RunState(Host& h) : host(h) {}
  RunState(const RunState&) = delete;
  RunState& operator=(const RunState&) = delete;

  Host& host;

  // Run control.
  std::string row_sep;
  std::string version_text;
  std::string banner_title;
  std::string banner_notice;
  std::string banner_label;

  // Input files.
  RunConfig run_config;
  NetTable net_table;

  // Bulletin production.
  std::int16_t net_index = 0;
  std::string header_block;
  std::string footer_block;
  std::string time_text;
  std::int16_t second_pass = 0;

  // Failure reporting.
  Step step{};
  EndReason end;
  FileSlot files[3];  // numbers 1 and 2; 0 is never used
};

}  // namespace mirzel

#endif  // MIRZEL_RUN_RUN_STATE_H_
