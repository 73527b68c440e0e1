// The board of the address-space sweeps.
#include "support/limit_sweep.h"

#include <string>
#include <vector>

namespace mirzel::testing {

// Finds the least address space a program starts in by running it under prlimit at limits that
// close in by halving, and writes a board whose texts and log lines grow with `n`.
std::optional<std::string> installed_form(const std::string& name) {
#ifdef MIRZEL_STATIC_PIE_DIR
  return std::string(MIRZEL_STATIC_PIE_DIR) + "/" + name;
#else
  (void)name;
  return std::nullopt;
#endif
}

long lowest_start(const std::string& binary) {
  TempDir dir;
  // From 64 KiB to 256 MiB this takes 16 runs. If none is good the answer is 256 MiB, a limit that
  // is itself not tried.
  return lowest_limit(64 << 10, 256L << 20, 4096, [&](long limit) {
    BinaryOptions o;
    o.dir = dir.path();
    o.binary = binary;
    o.prefix = {"prlimit", "--core=0", "--as=" + std::to_string(limit), "--"};
    o.args = {"--version"};
    return run_binary(o).status == 0;
  });
}

void write_long_line_board(const TempDir& dir, std::size_t n) {
  std::vector<NetRecord> nets;
  for (int i = 0; i < 4; ++i) {
    // Built a piece at a time: g++ 12 at -O3 warns of overlap in "L" + text.
    std::string log = "L";
    log += std::to_string(i);
    log += ".LOG";
    nets.push_back({"Net " + std::to_string(i), log, "P"});
    std::string bytes = kCRLF;
    // With n = 5000 the logs hold 5000, 6000, 7000 and 8000 y's.
    bytes.append(n + 1000 * static_cast<std::size_t>(i), 'y');
    bytes += " Mon Dec 21 03:02:44 2026";
    bytes += kCRLF;
    dir.write(log, bytes);
  }
  dir.write("MIRZEL.CFG",
            config_bytes(std::string(n, 'T'), std::string(n, 'B'), "A", "B1.TXT", "B2.TXT", nets));
}

}  // namespace mirzel::testing
