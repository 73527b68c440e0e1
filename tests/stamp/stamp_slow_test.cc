// A real binkd log of a gigabyte, every byte written, whose last session is
// the one asked for: reading it costs the reads of a kilobyte's log, and
// the program stamps the same from both; the times of the two are shown
// side by side. Slow (it writes the gigabyte): CTest label "slow".
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "stamp/binkd_cost.h"
#include "support/binary_run.h"
#include "support/tool_run.h"

namespace mirzel::testing {
namespace {

// The median wall time of five stamps from `log`, in microseconds.
long median_stamp_us(const std::string& log, const std::string& stamp) {
  std::vector<long> times;
  for (int i = 0; i < 5; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const CommandResult r =
        run_command({stamp_binary(), "--binkd", log, "--node", "1:2/3@fidonet", stamp});
    times.push_back(static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                          std::chrono::steady_clock::now() - start)
                                          .count()));
    EXPECT_EQ(r.status, 0) << r.err;
  }
  std::sort(times.begin(), times.end());
  return times[2];
}

TEST(StampSlow, AWrittenGigabyteLogCostsWhatAKilobyteDoes) {
  TempDir dir;
  // Sessions with other nodes, and with this one failed, fill the log.
  std::string chunk;
  for (int i = 0; chunk.size() < 64 * 1024 - 200; ++i) {
    chunk += "+ 21 Dec 01:" + std::string(i % 60 < 10 ? "0" : "") + std::to_string(i % 60) +
             ":00 [" + std::to_string(1000 + i) + "] done (" +
             (i % 3 == 0 ? "to 1:2/3@fidonet, failed"
                         : "from 2:5020/" + std::to_string(i) + "@fidonet, OK") +
             ", S/R: 0/1 (0/1234 bytes))\n";
  }
  const std::string last =
      "+ 21 Dec 04:05:06 [99999] done (to 1:2/3@fidonet, OK, S/R: 3/2 (4096/512 bytes))\n";
  const std::string big = dir.at("big.log"), small = dir.at("small.log");
  const int fd = open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  constexpr std::uint64_t kGigabyte = std::uint64_t{1} << 30;
  std::uint64_t written = 0;
  while (written + chunk.size() + last.size() <= kGigabyte) {
    ASSERT_EQ(write(fd, chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
    written += chunk.size();
  }
  ASSERT_EQ(write(fd, last.data(), last.size()), static_cast<ssize_t>(last.size()));
  close(fd);
  dir.write("small.log", chunk.substr(0, chunk.find('\n', 1024 - 2 * last.size()) + 1) + last);

  expect_one_read_each(small, dir.read("small.log").size(), big, "1:2/3@fidonet",
                       "Mon Dec 21 04:05:06 2026");

  const long big_us = median_stamp_us(big, dir.at("big.stamp"));
  const long small_us = median_stamp_us(small, dir.at("small.stamp"));
  EXPECT_EQ(dir.read("big.stamp"), dir.read("small.stamp"));
  std::printf(
      "mirzel-stamp --binkd, median of 5: %ld us on a log of %llu bytes, %ld us on one of "
      "%zu bytes\n",
      big_us, static_cast<unsigned long long>(written + last.size()), small_us,
      dir.read("small.log").size());
}

}  // namespace
}  // namespace mirzel::testing
