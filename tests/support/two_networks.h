// The board most whole-run tests use, on the fake host or in a directory:
// two networks whose logs lie in LOGS, the first of kind P behind an empty
// line, the second of kind R, and the bulletins NETSTAT.TXT and NETSTAT.ANS.
#ifndef MIRZEL_TESTS_SUPPORT_TWO_NETWORKS_H_
#define MIRZEL_TESTS_SUPPORT_TWO_NETWORKS_H_

#include <string>

#include "support/binary_run.h"
#include "support/fake_host.h"

namespace mirzel::testing::two_networks {

inline constexpr char kPlain[] = "NETSTAT.TXT";
inline constexpr char kAnsi[] = "NETSTAT.ANS";
inline constexpr char kLogOne[] = "LOGS\\ONE.LOG";
inline constexpr char kLogTwo[] = "LOGS\\TWO.LOG";
inline constexpr char kTop[] = "Top text";
inline constexpr char kBottom[] = "Bottom text";
inline constexpr char kNameOne[] = "Harbor Net";
inline constexpr char kNameTwo[] = "Lakeside Mail";
inline constexpr char kLineOne[] = "Mail run ended Tue Mar 03 02:15:00 1992";
inline constexpr char kLineTwo[] = "polled by the event at 02:00";

// MIRZEL.CFG of the board in style `style`.
std::string config(const std::string& style);

// The console after the banner of a run that reads both logs in each of
// `passes` passes.
std::string echoes(int passes);

// The second network's name line as a bulletin holds it, CR LF included.
std::string name_line_two();

// Puts the board on the fake host; without `second_log` the second log is
// missing, so the run fails while the first bulletin is open.
void put(FakeHost& host, const std::string& style, bool second_log = true);

// Writes the board into `dir`; with `fifo` the second log is a FIFO, so the
// run waits in its open until the test writes.
void write(const TempDir& dir, const std::string& style, bool fifo = false);

}  // namespace mirzel::testing::two_networks

#endif  // MIRZEL_TESTS_SUPPORT_TWO_NETWORKS_H_
