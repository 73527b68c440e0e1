// Helpers of the view's tests: the screens the library draws, cells in
// words for failure messages, and the example bulletins written by mirzel.
#ifndef MIRZEL_TESTS_VIEW_VIEW_SUPPORT_H_
#define MIRZEL_TESTS_VIEW_VIEW_SUPPORT_H_

#include <string>
#include <string_view>
#include <vector>

#include "support/binary_run.h"
#include "view/cell.h"
#include "view/warnings.h"

namespace mirzel::testing {

using Grid = std::vector<Row>;

// Every warning, kept: where, and the words.
class SaidWarnings final : public Warnings {
 public:
  void cannot_say(std::uint64_t row, int column, std::string_view what) override {
    where.push_back({row, column});
    words.emplace_back(what);
  }
  std::vector<std::pair<std::uint64_t, int>> where;
  std::vector<std::string> words;
};

// The rows that the decoder and the screen make of `bytes`.
Grid grid_of(std::string_view bytes);
// The same, the bytes fed in these pieces.
Grid grid_of_pieces(const std::vector<std::string_view>& pieces);

// The glyphs of `row` in UTF-8, trailing SPACEs left out.
std::string row_text(const Row& row);

// "'a' fg 7+ bg 0 blink" and the like.
std::string describe(const Cell& cell);

// Where `a` and `b` first differ in looks ("row 3, column 17: ..."), or ""
// when they look alike; blank rows past the end of one count as equal.
std::string grid_difference(const Grid& a, const Grid& b);

// The frame where a caller sees it: four bars of half blocks from column
// 17 to 62, the title from column 30, the initials from column 59; with
// `colour`, in the colours of styles X and A.
void expect_frame(const Grid& grid, const std::string& title, bool colour, const std::string& what);

std::string read_bytes(const std::string& path);

// The example bulletins: mirzel run on a fresh copy of examples/ in `dir`,
// with line 6 set to `style` when given; the paths of lines 7 and 8.
std::vector<std::string> run_examples(const TempDir& dir, const std::string& style = "");

// The UTF-8 of the 256 code page 437 glyphs as these tests expect them:
// the C library's iconv for 0x20-0x7E and 0x80-0xFF, and the glyphs of the
// control bytes spelled out here. Empty when iconv has no CP437.
std::vector<std::string> expected_glyphs();

// A run of mirzel-view started by a test and ended by it: standard input
// and output from and to the paths given.
struct ViewEnd {
  bool timed_out = false;  // then it was killed
  int status = -1;         // exit status, when it exited
  int signal = 0;          // the signal that ended it, when one did
  // Its own peak resident memory (VmHWM) last seen while it ran; 0 when it
  // ended before a look. The ru_maxrss of a child also holds the pages of
  // the test it was forked from.
  long max_rss_kb = 0;
  double cpu_seconds = 0;  // user and system time
};
int start_view(const std::vector<std::string>& args, const std::string& stdin_path,
               const std::string& stdout_path);
// Waits for `pid` to end, at most `timeout_ms`, then kills it; reaps it.
// While it runs, its peak memory is looked at every millisecond.
ViewEnd wait_view(int pid, int timeout_ms);

// The peak resident memory of running process `pid` in KB, from
// /proc/PID/status (VmHWM); 0 when it cannot be read.
long peak_memory_kb(int pid);

// True once process `pid` runs mirzel-view (its fork is no longer a copy
// of the test), within `timeout_ms`.
bool wait_exec(int pid, int timeout_ms);

}  // namespace mirzel::testing

#endif  // MIRZEL_TESTS_VIEW_VIEW_SUPPORT_H_
