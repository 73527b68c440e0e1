// The configuration loader on arbitrary bytes, held to the file layout as
// LineModel splits it: nine header lines, then whole five-line records, at
// most eleven.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "failure/run_end.h"
#include "input/config.h"
#include "input/input_file.h"
#include "line_model.h"
#include "require.h"
#include "state/run_context.h"
#include "support/fake_host.h"

// Loads one configuration from the fuzzer's bytes through a fake host and compares the outcome
// with a prediction made from the same bytes. The prediction walks the model's lines and gives
// either the code of the first stop or the number of records. A load that stops must carry that
// code, and one that succeeds must match in count and fields. Both paths then meet the same last
// checks on handles, writes and the unchanged file.
const char mirzel::fuzz::kHeldTo[] = "configuration loader differs from the model";

namespace {

using mirzel::FailureCode;
using mirzel::fuzz::require;

// What loading gives by the layout: the stop's code, or none and the count.
struct Expected {
  std::optional<FailureCode> stop;
  int count = 0;
};

Expected expect(const std::vector<std::string>& lines) {
  std::size_t next = 0;
  auto read = [&]() -> std::optional<FailureCode> {
    // Running out is tested before length, so a missing line never reads beyond the vector.
    if (next == lines.size()) return FailureCode::kInputPastEnd;
    if (lines[next++].size() > mirzel::kMaxText) return FailureCode::kOutOfStringSpace;
    return std::nullopt;
  };
  Expected e;
  for (int i = 0; i < 9; ++i) {
    // The assignment is tested for holding a code, whatever that code's value.
    if ((e.stop = read())) return e;
  }
  while (next < lines.size()) {
    // Tested before the next record's lines are read: with eleven slots, a 65th line (9 + 55 + 1)
    // gives this stop even when that line is too long.
    if (e.count == mirzel::kNetSlots) {
      e.stop = FailureCode::kSubscriptOutOfRange;
      return e;
    }
    for (int i = 0; i < 5; ++i) {
      if ((e.stop = read())) return e;
    }
    ++e.count;
  }
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  mirzel::testing::FakeHost host;
  host.put_file(mirzel::kConfigName, bytes);
  // The first byte also stays part of the file: an 'M' (77) gives blocks of at most 78 bytes.
  // Empty input has no byte to read.
  if (size > 0) host.block_limit = 1 + data[0] % 512;
  mirzel::RunContext state(host);
  const std::vector<std::string> lines = mirzel::fuzz::LineModel(bytes).all_lines();
  const Expected want = expect(lines);

  bool loaded = false;
  mirzel::Configuration cfg;
  try {
    cfg = mirzel::load_cfg(state);
    loaded = true;
  } catch (const mirzel::RunStop&) {
  }
  if (!loaded) {
    require(want.stop.has_value(), "an unexpected stop");
    const mirzel::FailureAccount* failure = state.account().failure();
    require(state.account().end == mirzel::EndKind::kFailure && failure != nullptr &&
                failure->code == *want.stop,
            "the stop's code");
    // A stopped load has its handles counted only after this call.
    mirzel::end_run(state);
  } else {
    require(!want.stop, "loaded where it should have stopped");
    require(host.open_handles() == 0, "the file is still open after loading");
    require(cfg.net_table.count == want.count, "entry count");
    const mirzel::RunConfig& c = cfg.run_config;
    // These indexes are in range because a prediction without a stop has read all nine header
    // lines.
    require(c.top_text == lines[3] && c.bottom_text == lines[4] && c.style_letter == lines[5] &&
                c.bulletin_path_1 == lines[6] && c.bulletin_path_2 == lines[7],
            "header fields");
    for (int k = 0; k < want.count; ++k) {
      const mirzel::NetEntry& e = cfg.net_table.entries[k];
      const std::size_t at = 9 + 5 * static_cast<std::size_t>(k);
      require(e.net_name == lines[at] && e.log_path == lines[at + 1] && e.log_kind == lines[at + 2],
              "record fields");
    }
  }
  require(host.open_handles() == 0, "a handle left open");
  require(host.opened_for_writing.empty(), "the configuration was opened for writing");
  require(host.file(mirzel::kConfigName) == bytes, "the configuration changed");
  return 0;
}
