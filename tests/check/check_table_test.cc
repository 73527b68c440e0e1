// mirzel-check on real board directories: for each small fixture, the exact
// findings and status; every file and its mtime left as it was; and a real
// run in a copy of the directory, under the same limits and as the same
// user, meets each error named, waits where the check says it waits, or
// ends normally.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "check/board_fixture.h"
#include "check/check_table_cases.h"
#include "support/binary_run.h"
#include "support/sanitizer.h"
#include "support/tool_run.h"

namespace mirzel::testing {
namespace {

std::string with_user(std::string text) {
  const std::size_t at = text.find("%u");
  if (at != std::string::npos) text.replace(at, 2, unprivileged_name());
  return text;
}

// What mirzel prints when it meets `message`: its report, or the invalid
// style line.
std::string run_text(const std::string& message) {
  return message.rfind("Invalid entry", 0) == 0 ? message : "\r\n" + message + " in line";
}

// A writer that holds a FIFO open and sends nothing while it lives.
class SilentWriter {
 public:
  explicit SilentWriter(const std::string& path)
      : reader_(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)),
        writer_(open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) {}
  ~SilentWriter() {
    if (writer_ >= 0) close(writer_);
    if (reader_ >= 0) close(reader_);
  }
  SilentWriter(const SilentWriter&) = delete;
  SilentWriter& operator=(const SilentWriter&) = delete;
  bool holds() const { return writer_ >= 0; }

 private:
  const int reader_;
  const int writer_;
};

class CheckTable : public ::testing::TestWithParam<Case> {};

TEST_P(CheckTable, FindingsStatusAndTheRun) {
  const Case& c = GetParam();
  const bool root = geteuid() == 0;
  if (c.as != As::kCaller && root && !have_command("setpriv")) {
    GTEST_SKIP() << "setpriv is not installed (package util-linux)";
  }
  if (c.as == As::kUserOption && !root) GTEST_SKIP() << "--user needs root";
  if (!c.limits.empty() && !have_command("prlimit")) {
    GTEST_SKIP() << "prlimit is not installed (package util-linux)";
  }
  if (kAddressSanitizer && c.name == "descriptor_limit") {
    GTEST_SKIP() << "AddressSanitizer needs descriptors of its own";
  }
  TempDir dir;
  TestBoard board;
  c.change(board);
  write_board(dir, board);
  if (c.arrange) c.arrange(dir);

  // The check, then the run, each as the case's user under its limits.
  auto command = [&](const std::string& program, bool check) {
    std::vector<std::string> argv;
    if (!c.limits.empty()) {
      argv.push_back("prlimit");
      argv.insert(argv.end(), c.limits.begin(), c.limits.end());
      argv.push_back("--");
    }
    if (c.as == As::kUnprivileged || (c.as == As::kUserOption && !check)) {
      const std::vector<std::string> prefix = unprivileged_prefix();
      argv.insert(argv.end(), prefix.begin(), prefix.end());
    }
    argv.push_back(program);
    if (check && c.as == As::kUserOption) argv.insert(argv.end(), {"--user", "nobody"});
    if (check) argv.insert(argv.end(), c.options.begin(), c.options.end());
    return argv;
  };

  const auto before = snapshot(dir.path());
  CommandResult check;
  {
    const std::unique_ptr<SilentWriter> writer =
        c.silent_writer ? std::make_unique<SilentWriter>(dir.at(c.fifo)) : nullptr;
    if (writer) {
      ASSERT_TRUE(writer->holds());
    }
    // In UTC, as the cases of --max-age write their times: no change of
    // the clock of the machine's zone falls between a time and now.
    CommandOptions o = in_dir(dir.path());
    o.env = {"TZ=UTC"};
    check = run_command(command(check_binary(), true), o);
  }
  ASSERT_FALSE(check.timed_out);
  std::vector<std::string> expected;
  for (const std::string& f : c.findings) expected.push_back(with_user(f));
  std::vector<std::string> found = finding_lines(check.out, "MIRZEL.CFG");
  for (const std::string& line : finding_lines(check.out, "stamps.conf")) found.push_back(line);
  EXPECT_EQ(found, expected) << check.out;
  EXPECT_EQ(check.status, c.status) << check.out;
  EXPECT_EQ(check.err, "");
  EXPECT_EQ(snapshot(dir.path()), before) << "mirzel-check changed the directory";

  // A run in a copy, made as the board was (a copy by cp could not read a
  // mode-000 file without root), meets the error named, waits where the
  // check says, or ends normally. It writes its bulletins beside MIRZEL.CFG.
  TempDir copy;
  write_board(copy, board);
  if (c.arrange) c.arrange(copy);
  const std::vector<std::string> run = command(binary_path(), false);
  BinaryOptions o;
  o.dir = copy.path();
  o.prefix.assign(run.begin(), run.end() - 1);
  o.timeout_ms = 10000;
  const std::unique_ptr<SilentWriter> writer =
      c.silent_writer ? std::make_unique<SilentWriter>(copy.at(c.fifo)) : nullptr;
  BinaryProcess process(o);
  if (c.waits != RunWaits::kNo) {
    // A writer's open succeeds only once the run has the FIFO open for
    // reading; a run that blocks sleeps.
    const int at_fifo = c.waits == RunWaits::kAtFifoInput ? fifo_writer(copy.at(c.fifo)) : -1;
    if (c.waits == RunWaits::kAtFifoInput) {
      EXPECT_GE(at_fifo, 0) << "the run never opened " << c.fifo;
    } else {
      EXPECT_TRUE(wait_sleeping(process.pid())) << "the run did not wait";
    }
    process.signal(SIGTERM);
    const BinaryResult ran = process.finish();
    if (at_fifo >= 0) close(at_fifo);
    EXPECT_EQ(ran.signal, SIGTERM) << ran.out;
    EXPECT_NE(ran.out.find("*Break*"), std::string::npos) << ran.out;
    return;
  }
  const BinaryResult ran = process.finish();
  std::vector<std::string> errors;
  for (const std::string& f : expected) {
    const std::size_t at = f.find(": error: ");
    if (at != std::string::npos) errors.push_back(f.substr(at + 9, f.find(": ", at + 9) - at - 9));
  }
  if (errors.empty()) {
    EXPECT_EQ(ran.status, 0) << ran.out;
  } else {
    EXPECT_EQ(ran.status, 1) << ran.out;
    for (const std::string& error : errors) {
      EXPECT_NE(ran.out.find(run_text(error)), std::string::npos) << error << "\n" << ran.out;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Boards, CheckTable, ::testing::ValuesIn(check_cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace mirzel::testing
