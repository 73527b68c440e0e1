// mirzel-check against real runs on 100 generated boards on real files, in
// the fast suite; the slow suite has the 1,000 boards of
// check_thousand_boards_test.cc. See real_boards.h for what is compared.
#include <gtest/gtest.h>

#include "check/real_boards.h"

namespace mirzel::testing {
namespace {

TEST(CheckAgainstRealRun, HundredBoardsAgree) {
  if (!can_check_real_boards()) GTEST_SKIP() << "needs prlimit and setpriv (package util-linux)";
  std::map<std::string, int> ends = check_boards(20261224, 100);
  // The generator reaches normal ends and failures, or agreement says little.
  EXPECT_GT(ends["normal"], 5);
  EXPECT_GT(ends["stops"], 30);
}

}  // namespace
}  // namespace mirzel::testing
