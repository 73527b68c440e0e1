// mirzel-check against real runs on 1,000 generated boards on real files,
// in four parts that CTest runs side by side: the slow suite (CTest label
// "slow"). See real_boards.h for what is compared.
#include <gtest/gtest.h>

#include <iostream>

#include "check/real_boards.h"

namespace mirzel::testing {
namespace {

class ThousandBoards : public ::testing::TestWithParam<unsigned> {};

TEST_P(ThousandBoards, AgreeWithTheirRuns) {
  if (!can_check_real_boards()) GTEST_SKIP() << "needs prlimit and setpriv (package util-linux)";
  std::map<std::string, int> ends = check_boards(GetParam(), 250);
  EXPECT_GT(ends["normal"], 20);
  EXPECT_GT(ends["stops"], 80);
  EXPECT_GT(ends["waits"], 0) << "no board waited at a FIFO";
  std::cout << "250 boards: " << ends["normal"] << " ran to a normal end, " << ends["stops"]
            << " failed, " << ends["waits"] << " waited at a FIFO\n";
}

INSTANTIATE_TEST_SUITE_P(Seeds, ThousandBoards, ::testing::Values(1u, 2u, 3u, 4u));

}  // namespace
}  // namespace mirzel::testing
