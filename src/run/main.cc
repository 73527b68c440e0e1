// mirzel: writes the Network Statistics bulletin from MIRZEL.CFG.
#include "cli/command_line.h"
#include "host/posix_host.h"
#include "run/arguments.h"
#include "run/run.h"

int main(int argc, char** argv) {
  // Help, version and usage lines end with LF, as Linux tools' do; none of
  // them clears the screen, prints the banner or opens a file.
  const mirzel::cli::Program program{"mirzel", mirzel::kUsageText};
  mirzel::BulletinMode mode = mirzel::BulletinMode::kInPlace;
  switch (mirzel::parse_arguments(argc, argv)) {
    case mirzel::ArgumentAction::kHelp: return mirzel::cli::answer_help(program);
    case mirzel::ArgumentAction::kVersion: return mirzel::cli::answer_version(program);
    case mirzel::ArgumentAction::kUsageError:
      return mirzel::cli::usage_error(program, mirzel::kUsageErrorWords);
    case mirzel::ArgumentAction::kRunKeepingLastGood:
      mode = mirzel::BulletinMode::kKeepLastGood;
      break;
    case mirzel::ArgumentAction::kRun: break;
  }
  mirzel::PosixHost host;
  const mirzel::ExitOutcome outcome = mirzel::exit_outcome(mirzel::run_program(host, mode));
  if (outcome.signal != 0) {
    host.raise_signal(outcome.signal);
    return 128 + outcome.signal;
  }
  return outcome.status;
}
