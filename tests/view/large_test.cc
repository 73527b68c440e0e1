// Large inputs: mirzel-view shows a 200 MB bulletin in the same few
// megabytes as a 20 MB one, in time that grows with the size and no
// faster. Slow (it writes and reads half a gigabyte): labelled "slow".
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "view/view_support.h"

namespace mirzel::testing {
namespace {

constexpr long kMemoryBoundKb = 16 * 1024;
constexpr std::size_t kMegabyte = 1024 * 1024;

// `prefix`, then `size` bytes of `unit` over and over, written to `path`.
void write_repeated(const std::string& path, const std::string& unit, std::size_t size,
                    const std::string& prefix = "") {
  std::string block;
  while (block.size() < kMegabyte) block += unit;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(prefix.data(), 1, prefix.size(), f), prefix.size());
  for (std::size_t written = 0; written < size; written += block.size()) {
    const std::size_t n = std::min(block.size(), size - written);
    ASSERT_EQ(std::fwrite(block.data(), 1, n, f), n);
  }
  ASSERT_EQ(std::fclose(f), 0);
}

ViewEnd view_of(const std::vector<std::string>& args) {
  const int pid = start_view(args, "/dev/null", "/dev/null");
  return wait_view(pid, 600000);
}

TEST(ViewLarge, TwoHundredMegabytesInBoundedMemoryAndLinearTime) {
  TempDir dir;
  const std::vector<std::string> a_files = run_examples(dir);
  const std::string bulletin = read_bytes(a_files[1]);
  ASSERT_FALSE(bulletin.empty());
  write_repeated(dir.at("20.ans"), bulletin, 20 * kMegabyte);
  write_repeated(dir.at("200.ans"), bulletin, 200 * kMegabyte);

  for (const std::vector<std::string>& mode :
       {std::vector<std::string>{"--color=always"}, {"--to=html"}, {"--to=ctrl-a"}}) {
    const ViewEnd small = view_of({mode[0], dir.at("20.ans")});
    const ViewEnd large = view_of({mode[0], dir.at("200.ans")});
    for (const ViewEnd* end : {&small, &large}) {
      EXPECT_FALSE(end->timed_out) << mode[0];
      EXPECT_EQ(end->status, 0) << mode[0];
      EXPECT_GT(end->max_rss_kb, 0) << mode[0];
      EXPECT_LT(end->max_rss_kb, kMemoryBoundKb) << mode[0];
    }
    const double ratio = large.cpu_seconds / std::max(small.cpu_seconds, 0.001);
    std::printf("%s: 20 MB %.2f s, %ld KB peak; 200 MB %.2f s, %ld KB peak; ratio %.1f\n",
                mode[0].c_str(), small.cpu_seconds, small.max_rss_kb, large.cpu_seconds,
                large.max_rss_kb, ratio);
    // Linear: ten times the input, about ten times the time. The bound is
    // generous; holding the input, or a quadratic step, goes far past it.
    EXPECT_LT(ratio, 20.0) << mode[0];
  }

  // Inputs that never end a row or a sequence.
  write_repeated(dir.at("line.ans"), "x", 200 * kMegabyte);
  write_repeated(dir.at("osc.ans"), "cm0gLXJmIH4=", 200 * kMegabyte, "\x1b]52;c;");
  for (const char* name : {"line.ans", "osc.ans"}) {
    const ViewEnd end = view_of({"--to=html", dir.at(name)});
    EXPECT_EQ(end.status, 0) << name;
    EXPECT_GT(end.max_rss_kb, 0) << name;
    EXPECT_LT(end.max_rss_kb, kMemoryBoundKb) << name;
    std::printf("%s, 200 MB: %.2f s, %ld KB peak\n", name, end.cpu_seconds, end.max_rss_kb);
  }
}

}  // namespace
}  // namespace mirzel::testing
