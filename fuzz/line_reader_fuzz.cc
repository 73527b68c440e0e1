// The line reader fed in blocks of changing sizes, held to LineModel.
// Input: one byte choosing at_end or read_line for each of eight
// operations in turn, three bytes of block sizes, then the file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "failure/run_end.h"
#include "input/input_file.h"
#include "line_model.h"
#include "state/run_context.h"
#include "support/fake_host.h"

namespace {

using mirzel::FailureCode;

void require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "line reader differs from the model: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::uint8_t ops = data[0];
  const std::string bytes(reinterpret_cast<const char*>(data) + 4, size - 4);

  mirzel::testing::FakeHost host;
  host.put_file("IN.TXT", bytes);
  mirzel::RunContext state(host);
  mirzel::fuzz::LineModel model(bytes);
  std::optional<FailureCode> expected_stop;
  try {
    mirzel::open_input(state, "IN.TXT", 2, mirzel::Sharing::kDenyNone, mirzel::FileRole::kLog);
    // At most seven end tests in a row, so every eighth operation reads.
    for (std::size_t i = 0; i <= 8 * (bytes.size() + 2); ++i) {
      // Blocks of 1 to 511 bytes, or whole blocks of 512.
      const std::uint8_t b = data[1 + i % 3];
      host.block_limit = b == 255 ? 0 : 1 + 2u * b;
      if (i % 8 != 7 && (ops & (1u << (i % 8)))) {
        require(mirzel::at_end(state, 2) == model.at_end(), "at_end");
        continue;
      }
      const std::optional<std::string> want = model.next_line();
      if (!want) {
        expected_stop = FailureCode::kInputPastEnd;
      } else if (want->size() > mirzel::kMaxText) {
        expected_stop = FailureCode::kOutOfStringSpace;
      }
      const std::string got(mirzel::read_line(state, 2));
      require(!expected_stop, "a line where the run should have stopped");
      require(got == *want, "line bytes");
    }
    require(false, "more lines than bytes");
  } catch (const mirzel::RunStop&) {
    require(expected_stop.has_value(), "an unexpected stop");
    const mirzel::FailureAccount* failure = state.account.failure();
    require(state.account.end == mirzel::EndKind::kFailure && failure != nullptr &&
                failure->code == *expected_stop,
            "the stop's code");
  }
  mirzel::close_input(state, 2);
  require(host.open_handles() == 0, "a handle left open");
  // Reads are blocks, never more than one past the data in use.
  require(host.count(mirzel::testing::HostOp::kRead) <= bytes.size() + 2, "reads per byte");
  return 0;
}
