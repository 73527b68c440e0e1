// mirzel: writes the Network Statistics bulletin from MIRZEL.CFG.
#include <cstdio>
#include <string_view>

#include "host/posix_host.h"
#include "run/arguments.h"
#include "run/run.h"

namespace {

// Help, version and usage lines end with LF, as Linux tools' do; none of
// them clears the screen, prints the banner or opens a file.
int answer(std::FILE* stream, std::string_view text, int status) {
  std::fwrite(text.data(), 1, text.size(), stream);
  // A help text that could not be written is not a success.
  return std::fflush(stream) == 0 && !std::ferror(stream) ? status : 1;
}

}  // namespace

int main(int argc, char** argv) {
  switch (mirzel::parse_arguments(argc, argv)) {
    case mirzel::ArgumentAction::kHelp: return answer(stdout, mirzel::kUsageText, 0);
    case mirzel::ArgumentAction::kVersion: return answer(stdout, mirzel::kVersionLine, 0);
    case mirzel::ArgumentAction::kUsageError: answer(stderr, mirzel::kUsageErrorText, 2); return 2;
    case mirzel::ArgumentAction::kRun: break;
  }
  mirzel::PosixHost host;
  const mirzel::ExitOutcome outcome = mirzel::run_program(host);
  if (outcome.signal != 0) {
    host.raise_signal(outcome.signal);
    return 128 + outcome.signal;
  }
  return outcome.status;
}
