// The check both gigabyte tests make: binkd's log of a kilobyte and one of
// a gigabyte whose last session is the one asked for cost one read each.
#ifndef MIRZEL_TESTS_STAMP_BINKD_COST_H_
#define MIRZEL_TESTS_STAMP_BINKD_COST_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stamp/mailer.h"
#include "stamp/posix_record.h"
#include "stamp/reading.h"

namespace mirzel::testing {

// Reads the logs `small` (of `small_size` bytes, a block at most) and
// `big` for the sessions with `node` as of 2026-12-21 12:00: both give
// `date` (kind P) in one read, of the whole small log and of one block of
// the big one.
inline void expect_one_read_each(const std::string& small, std::size_t small_size,
                                 const std::string& big, const std::string& node,
                                 const std::string& date) {
  const SessionQuery query = query_of({node});
  const Clock clock{{2026, 12, 21, 12, 0, 0, 1}, {}};
  const std::vector<std::string> small_files{small}, big_files{big};
  const RecordRead of_small = read_record(Mailer::kBinkd, small_files, query, clock);
  const RecordRead of_big = read_record(Mailer::kBinkd, big_files, query, clock);
  ASSERT_TRUE(of_small.when && of_big.when);
  EXPECT_EQ(kind_p_date(*of_small.when), date);
  EXPECT_EQ(*of_big.when, *of_small.when);
  EXPECT_EQ(of_small.reads, 1u);
  EXPECT_EQ(of_big.reads, 1u);
  EXPECT_EQ(of_small.bytes_read, small_size);
  EXPECT_EQ(of_big.bytes_read, kLogBlockSize);
}

}  // namespace mirzel::testing

#endif  // MIRZEL_TESTS_STAMP_BINKD_COST_H_
