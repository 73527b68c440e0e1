// The check both gigabyte tests make: binkd's log of a kilobyte and one of
// a gigabyte whose last session is the one asked for cost one read each.
#ifndef MIRZEL_TESTS_STAMP_BINKD_COST_H_
#define MIRZEL_TESTS_STAMP_BINKD_COST_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stamp/binkd_log.h"
#include "stamp/posix_stamp.h"

namespace mirzel::testing {

// Reads the logs `small` (of `small_size` bytes, a block at most) and
// `big` for the sessions with `node` as of 2026-12-21 12:00: both give
// `date` (kind P) in one read, of the whole small log and of one block of
// the big one.
inline void expect_one_read_each(const std::string& small, std::size_t small_size,
                                 const std::string& big, const std::string& node,
                                 const std::string& date) {
  const std::vector<FtnAddress> nodes{*parse_ftn_address(node)};
  const LocalTime now{2026, 12, 21, 12, 0, 0, 1};
  const BinkdRead of_small = read_binkd_log(small, nodes, now);
  const BinkdRead of_big = read_binkd_log(big, nodes, now);
  ASSERT_TRUE(of_small.scan.when && of_big.scan.when);
  EXPECT_EQ(kind_p_date(*of_small.scan.when), date);
  EXPECT_EQ(*of_big.scan.when, *of_small.scan.when);
  EXPECT_EQ(of_small.scan.reads, 1u);
  EXPECT_EQ(of_big.scan.reads, 1u);
  EXPECT_EQ(of_small.scan.bytes_read, small_size);
  EXPECT_EQ(of_big.scan.bytes_read, kBlockSize);
}

}  // namespace mirzel::testing

#endif  // MIRZEL_TESTS_STAMP_BINKD_COST_H_
