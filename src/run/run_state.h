// Everything a run holds, from its first step to its end.
#ifndef MIRZEL_RUN_RUN_STATE_H_
#define MIRZEL_RUN_RUN_STATE_H_

#include <array>
#include <cstdint>
#include <string>

#include "failure/run_end.h"
#include "failure/step.h"
#include "files/file_table.h"
#include "host/host.h"
#include "input/config.h"

namespace mirzel {

struct RunState {
  explicit RunState(Host& h) : host(h), files(h) {}
  RunState(const RunState&) = delete;
  RunState& operator=(const RunState&) = delete;

  Host& host;
  FileTable files;  // numbers 1 and 2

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
  // What the configuration file and the logs are, looked up once a run at
  // the first open of a bulletin that exists: no bulletin may replace one.
  bool inputs_identified = false;
  std::array<FileIdentity, 1 + kNetSlots> input_ids{};
  // Set for a log looked up so, until its next open, which then need not
  // look at it again.
  std::array<bool, 1 + kNetSlots> input_id_fresh{};

  // Failure reporting.
  Step step{};
  EndReason end;
};

}  // namespace mirzel

#endif  // MIRZEL_RUN_RUN_STATE_H_
