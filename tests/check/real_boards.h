// mirzel-check against real runs on real files. Generated board directories
// are written to disk (logs missing, unreadable to a dropped user, FIFOs,
// links to nothing and loops of them; bulletins into missing or read-only
// directories, over inputs, over old files; file-size and descriptor
// limits), checked through the check's library (in a child that becomes
// the service's user where the board asks for one), and then run for real
// with build/mirzel in a copy, as that user and under those limits. All the
// run prints, how it ends, and the size of every bulletin it leaves are
// what the check's plan says; where the check says the run waits at a FIFO,
// a writer finds the run there, and the run stopped there leaves what the
// plan says.
#ifndef MIRZEL_TESTS_CHECK_REAL_BOARDS_H_
#define MIRZEL_TESTS_CHECK_REAL_BOARDS_H_

#include <map>
#include <string>

namespace mirzel::testing {

// Checks and runs `count` boards generated from `seed`, with a gtest
// failure for every disagreement (and none after the first board that
// disagrees). Returns how many runs ended normally ("normal"), failed
// ("stops") or waited ("waits").
std::map<std::string, int> check_boards(unsigned seed, int count);

// prlimit, and setpriv when the test runs as root, are here.
bool can_check_real_boards();

}  // namespace mirzel::testing

#endif  // MIRZEL_TESTS_CHECK_REAL_BOARDS_H_
