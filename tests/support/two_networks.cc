// The two-network board.
#include "support/two_networks.h"

#include <sys/stat.h>

namespace mirzel::testing::two_networks {
namespace {

// Builds one fixed board from shared constants, as fake host entries in put() or real files in
// write(). Expected texts come from the same constants, so they follow a change to them.
std::string log_one() { return std::string(kCRLF) + kLineOne + kCRLF; }
std::string log_two() { return std::string(kLineTwo) + kCRLF; }

}  // namespace

std::string config(const std::string& style) {
  return config_bytes(kTop, kBottom, style, kPlain, kAnsi,
                      {{kNameOne, kLogOne, "P"}, {kNameTwo, kLogTwo, "R"}});
}

std::string echoes(int passes) {
  std::string out;
  for (int i = 0; i < passes; ++i) out += std::string(kLineOne) + kCRLF + kLineTwo + kCRLF;
  return out;
}

std::string name_line_two() {
  const std::string name = kNameTwo;
  // Centres the name on column 39: "Lakeside Mail" has 13 bytes, 13 / 2 is 6, so 32 spaces come
  // first.
  return std::string(38 - name.size() / 2, ' ') + name + kCRLF;
}

void put(FakeHost& host, const std::string& style, bool second_log) {
  host.put_file("MIRZEL.CFG", config(style));
  host.put_file(kLogOne, log_one());
  if (second_log) host.put_file(kLogTwo, log_two());
}

void write(const TempDir& dir, const std::string& style, bool fifo) {
  dir.write("MIRZEL.CFG", config(style));
  // The directory must exist before the logs are written into it.
  mkdir(dir.at("LOGS").c_str(), 0700);
  dir.write("LOGS/ONE.LOG", log_one());
  if (fifo) {
    dir.make_fifo("LOGS/TWO.LOG");
  } else {
    dir.write("LOGS/TWO.LOG", log_two());
  }
}

}  // namespace mirzel::testing::two_networks
