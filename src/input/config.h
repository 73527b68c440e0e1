// The configuration file MIRZEL.CFG: its header in RunConfig, its network
// records in NetTable, and load_cfg that fills both.
#ifndef MIRZEL_INPUT_CONFIG_H_
#define MIRZEL_INPUT_CONFIG_H_

#include <array>
#include <cstdint>
#include <string>

#include "input/config_layout.h"

namespace mirzel {

class RunContext;

inline constexpr char kConfigName[] = "MIRZEL.CFG";

// Header lines 4 to 8, byte for byte as read.
struct RunConfig {
  std::string top_text;
  std::string bottom_text;
  std::string style_letter;
  std::string bulletin_path_1;
  std::string bulletin_path_2;
};

struct NetEntry {
  std::string net_name;
  std::string log_path;
  std::string log_kind;
};

// Eleven slots in file order; slots at or above count stay empty.
struct NetTable {
  std::array<NetEntry, kNetSlots> entries;
  std::int16_t count = 0;
};

// The whole of MIRZEL.CFG as a run holds it.
struct Configuration {
  RunConfig run_config;
  NetTable net_table;
};

// Loads MIRZEL.CFG from the current directory, read as file 1: nine
// header lines, then five-line records while data is left, at most
// eleven. Does not return on any failure.
Configuration load_cfg(RunContext& ctx);

}  // namespace mirzel

#endif  // MIRZEL_INPUT_CONFIG_H_
