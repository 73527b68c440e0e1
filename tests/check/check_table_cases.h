// The boards of the check table (check_table_test.cc): each a change to
// the good board of board_fixture.h, the findings and status mirzel-check
// gives for it, and how a run there is to be started and what it does.
#ifndef MIRZEL_TESTS_CHECK_CHECK_TABLE_CASES_H_
#define MIRZEL_TESTS_CHECK_CHECK_TABLE_CASES_H_

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "check/board_fixture.h"

namespace mirzel::testing {

enum class As {
  kCaller,
  kUnprivileged,  // the check and the run as nobody (setpriv)
  kUserOption,    // the check as root with --user nobody, the run as nobody
};

enum class RunWaits {
  kNo,
  kAtFifoInput,  // the run opens `fifo` for reading and waits for a writer
  kSleeping,     // the run blocks (a FIFO bulletin's open, a read with a silent writer)
};

struct Case {
  std::string name;
  std::function<void(TestBoard&)> change;
  // "%u" stands for the name of the unprivileged user.
  std::vector<std::string> findings;
  int status;
  As as = As::kCaller;
  // Arrangements a TestBoard cannot hold, made in the directory once written.
  std::function<void(const TempDir&)> arrange = nullptr;
  std::vector<std::string> limits = {};  // prlimit options for the check and the run
  RunWaits waits = RunWaits::kNo;
  std::string fifo = {};                  // the FIFO the run waits at
  bool silent_writer = false;             // a writer holds `fifo` open and sends nothing
  std::vector<std::string> options = {};  // of the check
};

inline void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::vector<Case> check_cases();

}  // namespace mirzel::testing

#endif  // MIRZEL_TESTS_CHECK_CHECK_TABLE_CASES_H_
