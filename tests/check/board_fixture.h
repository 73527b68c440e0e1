// Real board directories for the mirzel-check tests: a good style A board
// with two networks that each case changes, written to a directory; a
// snapshot of everything in a directory; and the finding lines of the
// check's output.
#ifndef MIRZEL_TESTS_CHECK_BOARD_FIXTURE_H_
#define MIRZEL_TESTS_CHECK_BOARD_FIXTURE_H_

#include <map>
#include <string>
#include <vector>

#include "support/binary_run.h"
#include "support/tool_run.h"

namespace mirzel::testing {

inline constexpr char kLogP[] = "Mail run complete Mon Dec 21 02:15:07 2026\r\n";
inline constexpr char kLogR[] = "Poll ended (2026-12-21 02:31)\r\n";

// The board every fixture starts from: style A, two networks, all good.
struct TestBoard {
  std::vector<std::string> header = {
      "MIRZEL.CFG for a test", "", "", "Welcome", "Bye", "A", "netstat.asc", "netstat.ans", "---"};
  std::vector<NetRecord> nets = {{"Harbor Net", "LOGS\\P.LOG", "P"},
                                 {"Lakeside Mail", "R.LOG", "R"}};
  std::string tail;  // bytes after the last record
  bool lf_only = false;
  std::map<std::string, std::string> files = {{"LOGS/P.LOG", kLogP}, {"R.LOG", kLogR}};

  std::string config() const;
};

// Writes the board into `dir` (which everyone may enter and write).
void write_board(const TempDir& dir, const TestBoard& board);

// Every entry below `dir`: its kind, size, mtime and bytes.
std::map<std::string, std::string> snapshot(const std::string& dir);

// The lines of `out` that begin with `config` and a colon, but the note a
// check run as root without --user always gives.
std::vector<std::string> finding_lines(const std::string& out, const std::string& config);

}  // namespace mirzel::testing

#endif  // MIRZEL_TESTS_CHECK_BOARD_FIXTURE_H_
