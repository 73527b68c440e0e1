// mirzel --keep-last-good through the real binary: a good run writes what
// a run without the option writes and keeps each old file's mode and
// owner; a failure in either pass of style A, an interrupt while a log
// waits, and SIGKILL at any moment leave every bulletin byte for byte as it
// was and no new name in the directory; a caller reading in a loop never
// sees a bulletin empty or half written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/binary_run.h"
#include "support/sanitizer.h"

namespace mirzel::testing {
namespace {

constexpr char kPlain[] = "netstat.asc";
constexpr char kAnsi[] = "netstat.ans";
constexpr char kOldPlain[] = "yesterday's plain bulletin\r\n";
constexpr char kOldAnsi[] = "yesterday's ANSI bulletin\r\n";
const std::vector<std::string> kKeep = {"--keep-last-good"};

// A style A board of two networks with yesterday's bulletins in place.
void make_board(const TempDir& d, const std::string& second_log = "R.LOG") {
  d.write("MIRZEL.CFG",
          config_bytes("Top", "Bottom", "A", kPlain, kAnsi,
                       {{"Harbor Net", "P.LOG", "P"}, {"Lakeside", second_log, "R"}}));
  d.write("P.LOG", crlf_lines({"Mail run complete Mon Dec 21 02:15:07 2026"}));
  if (second_log == "R.LOG") d.write("R.LOG", crlf_lines({"Poll ended (2026-12-21 02:31)"}));
  d.write(kPlain, kOldPlain);
  d.write(kAnsi, kOldAnsi);
}

BinaryResult run_in(const TempDir& d, const std::vector<std::string>& args,
                    const std::vector<std::string>& prefix = {}) {
  BinaryOptions o;
  o.dir = d.path();
  o.args = args;
  o.prefix = prefix;
  return run_binary(o);
}

// Every bulletin as it was, and no name but those there before the run.
::testing::AssertionResult as_before(const TempDir& d, const std::vector<std::string>& names) {
  if (d.read(kPlain) != kOldPlain) return ::testing::AssertionFailure() << kPlain << " changed";
  struct stat st {};
  const bool regular = stat(d.at(kAnsi).c_str(), &st) == 0 && S_ISREG(st.st_mode);
  if (regular && d.read(kAnsi) != kOldAnsi) {
    return ::testing::AssertionFailure() << kAnsi << " changed";
  }
  if (d.list() != names) {
    std::string listed;
    for (const std::string& n : d.list()) listed += " " + n;
    return ::testing::AssertionFailure() << "the directory holds" << listed;
  }
  return ::testing::AssertionSuccess();
}

// A hidden name a new bulletin has where it cannot be made unnamed.
bool is_temporary_name(const std::string& name) {
  static const std::regex kTemporary("\\.mirzel-[a-z0-9]{8}");
  return std::regex_match(name, kTemporary);
}

std::size_t temporary_names(const TempDir& d) {
  const std::vector<std::string> names = d.list();
  return static_cast<std::size_t>(std::count_if(names.begin(), names.end(), is_temporary_name));
}

// A good run of --keep-last-good (through `prefix`) writes what a run
// without it writes, and keeps each bulletin's mode and (as root) owner.
void expect_good_run(const std::vector<std::string>& prefix) {
  TempDir plain_board, kept_board;
  make_board(plain_board);
  make_board(kept_board);
  ASSERT_EQ(chmod(kept_board.at(kPlain).c_str(), 0640), 0);
  ASSERT_EQ(chmod(kept_board.at(kAnsi).c_str(), 0604), 0);
  const bool root = geteuid() == 0;
  // As root, a bulletin of another user stays that user's.
  if (root) {
    ASSERT_EQ(chown(kept_board.at(kPlain).c_str(), 65534, 65534), 0);
  }
  const BinaryResult plain = run_in(plain_board, {});
  const BinaryResult kept = run_in(kept_board, kKeep, prefix);
  ASSERT_EQ(plain.status, 0) << plain.out;
  EXPECT_EQ(kept.status, 0) << kept.out;
  EXPECT_EQ(kept.out, plain.out);
  EXPECT_EQ(kept_board.read(kPlain), plain_board.read(kPlain));
  EXPECT_EQ(kept_board.read(kAnsi), plain_board.read(kAnsi));
  EXPECT_EQ(kept_board.list(), plain_board.list());
  struct stat st {};
  ASSERT_EQ(stat(kept_board.at(kPlain).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
  }
  ASSERT_EQ(stat(kept_board.at(kAnsi).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_EQ(st.st_uid, geteuid());
}

TEST(KeepLastGood, AGoodRunWritesTheSameBulletinsAndKeepsModeAndOwner) { expect_good_run({}); }

TEST(KeepLastGood, ANewBulletinAndOneBehindALinkTakeTheirPlaces) {
  TempDir plain_board, kept_board;
  for (const TempDir* d : {&plain_board, &kept_board}) {
    make_board(*d);
    // The plain one is made new; the ANSI one is a link into another
    // directory, where it is replaced (the link stays a link).
    unlink(d->at(kPlain).c_str());
    unlink(d->at(kAnsi).c_str());
    ASSERT_EQ(mkdir(d->at("text").c_str(), 0755), 0);
    d->write("text/netstat.ans", kOldAnsi);
    ASSERT_EQ(symlink("text/netstat.ans", d->at(kAnsi).c_str()), 0);
  }
  const BinaryResult plain = run_in(plain_board, {});
  const BinaryResult kept = run_in(kept_board, kKeep);
  ASSERT_EQ(plain.status, 0) << plain.out;
  EXPECT_EQ(kept.status, 0) << kept.out;
  EXPECT_EQ(kept_board.read(kPlain), plain_board.read(kPlain));
  EXPECT_EQ(kept_board.read("text/netstat.ans"), plain_board.read("text/netstat.ans"));
  struct stat st {};
  ASSERT_EQ(lstat(kept_board.at(kAnsi).c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(kept_board.list(), plain_board.list());
}

void expect_failure_keeps(const std::vector<std::string>& prefix) {
  TempDir d;
  make_board(d, "GONE.LOG");
  const std::vector<std::string> names = d.list();
  const BinaryResult r = run_in(d, kKeep, prefix);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(occurrences(r.out, "File not found" + std::string(kReportWords)), 1u) << r.out;
  EXPECT_TRUE(as_before(d, names));
}

TEST(KeepLastGood, AFailureInThePlainPassLeavesEveryBulletin) { expect_failure_keeps({}); }

TEST(KeepLastGood, AFailureInTheAnsiPassLeavesEveryBulletin) {
  // The ANSI bulletin is a FIFO, written in place: the run waits there in
  // its second pass until the test reads, and the test takes a log away
  // meanwhile, so the second pass fails where the first did not.
  TempDir d;
  make_board(d);
  unlink(d.at(kAnsi).c_str());
  d.make_fifo(kAnsi);
  const std::vector<std::string> names = d.list();
  BinaryOptions o;
  o.dir = d.path();
  o.args = kKeep;
  BinaryProcess p(o);
  ASSERT_TRUE(wait_sleeping(p.pid()));
  ASSERT_EQ(unlink(d.at("R.LOG").c_str()), 0);
  // Opened without waiting for a writer (should the run have gone, the
  // reads then end at once), then read with waits.
  const int fifo = open(d.at(kAnsi).c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fifo, 0);
  fcntl(fifo, F_SETFL, 0);
  std::string ansi;
  char block[512];
  for (ssize_t n; (n = read(fifo, block, sizeof block)) > 0;) ansi.append(block, n);
  close(fifo);
  const BinaryResult r = p.finish();
  EXPECT_EQ(r.status, 1) << r.out;
  // The first pass read both logs, the second only the first.
  EXPECT_EQ(occurrences(r.out, "Poll ended"), 1u) << r.out;
  EXPECT_EQ(occurrences(r.out, "File not found" + std::string(kReportWords)), 1u) << r.out;
  EXPECT_NE(ansi.find("Harbor Net"), std::string::npos) << "the FIFO was not written in place";
  std::vector<std::string> left = names;
  left.erase(std::find(left.begin(), left.end(), "R.LOG"));
  EXPECT_TRUE(as_before(d, left));
}

// SIGTERM while a log of the first pass waits: the console is that of a
// run without the option, every bulletin is as before. `named`, when
// given, is how many temporary names the directory shows while the log
// waits.
void expect_sigterm_keeps(const std::vector<std::string>& prefix,
                          std::optional<std::size_t> named = std::nullopt) {
  std::string consoles[2];
  for (int keep = 0; keep < 2; ++keep) {
    TempDir d;
    make_board(d, "FIFO.LOG");
    d.make_fifo("FIFO.LOG");
    const std::vector<std::string> names = d.list();
    BinaryOptions o;
    o.dir = d.path();
    if (keep != 0) {
      o.args = kKeep;
      o.prefix = prefix;
    }
    BinaryProcess p(o);
    ASSERT_TRUE(p.wait_output("Mail run complete"));
    ASSERT_TRUE(wait_sleeping(p.pid()));
    if (keep != 0 && named) {
      EXPECT_EQ(temporary_names(d), *named);
    }
    p.signal(SIGTERM);
    const BinaryResult r = p.finish();
    EXPECT_EQ(r.signal, SIGTERM) << r.out;
    consoles[keep] = r.out;
    if (keep != 0) {
      EXPECT_TRUE(as_before(d, names));
    }
  }
  EXPECT_TRUE(ends_with(consoles[1], kBreakWord)) << consoles[1];
  EXPECT_EQ(consoles[1], consoles[0]);
}

TEST(KeepLastGood, SigtermWhileALogWaitsLeavesEveryBulletinAndTheConsoleIsTheSame) {
  expect_sigterm_keeps({});
}

// Runs `kills` runs of --keep-last-good on the board (through `prefix`),
// each ended by SIGKILL after a random moment within about twice a whole
// run: each bulletin is then the old one or the good run's whole, and the
// directory holds no other name, or, where `names_left` says SIGKILL may
// leave them, hidden temporary names, at most one for each bulletin. The
// test reaps whatever the run left running (it is the subreaper of its
// children's children) before it looks. Returns how many names the kills
// left.
int kill_at_random(int kills, const std::vector<std::string>& prefix = {},
                   bool names_left = false) {
  EXPECT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  TempDir good;
  make_board(good);
  long slowest = 1;
  for (int i = 0; i < 5; ++i) {
    const long start = now_ms();
    EXPECT_EQ(run_in(good, kKeep, prefix).status, 0);
    slowest = std::max(slowest, now_ms() - start);
  }
  const std::string new_plain = good.read(kPlain), new_ansi = good.read(kAnsi);
  // Moments spread evenly on a log scale from 20 microseconds to twice the
  // slowest run, so that the start, the run and its end all get kills.
  std::mt19937 random(20261221);
  std::uniform_real_distribution<double> scale(std::log(20.0), std::log(2000.0 * slowest));
  auto moment = [&] { return static_cast<useconds_t>(std::exp(scale(random))); };
  int old_ones = 0, new_ones = 0, left = 0;
  TempDir d;
  for (int k = 0; k < kills; ++k) {
    make_board(d);
    const std::vector<std::string> names = d.list();
    BinaryOptions o;
    o.dir = d.path();
    o.args = kKeep;
    o.prefix = prefix;
    {
      BinaryProcess p(o);
      usleep(moment());
      kill(p.pid(), SIGKILL);
      p.finish();
    }
    // The run's children, orphaned to this process, end by themselves.
    for (const long deadline = now_ms() + 5000; now_ms() < deadline;) {
      int status = 0;
      const pid_t child = waitpid(-1, &status, WNOHANG);
      if (child < 0) break;  // none left
      if (child == 0) usleep(1000);
    }
    const std::string plain = d.read(kPlain), ansi = d.read(kAnsi);
    const std::string label = "kill " + std::to_string(k);
    EXPECT_TRUE(plain == kOldPlain || plain == new_plain) << label << ": " << plain.size();
    EXPECT_TRUE(ansi == kOldAnsi || ansi == new_ansi) << label << ": " << ansi.size();
    // The plain one is named first: an ANSI one in place means both are.
    if (ansi == new_ansi) {
      EXPECT_EQ(plain, new_plain) << label;
    }
    std::vector<std::string> listed = d.list(), temporary;
    if (names_left) {
      std::copy_if(listed.begin(), listed.end(), std::back_inserter(temporary), is_temporary_name);
      for (const std::string& n : temporary) {
        unlink(d.at(n).c_str());
        listed.erase(std::find(listed.begin(), listed.end(), n));
      }
      EXPECT_LE(temporary.size(), 2u) << label;
      left += static_cast<int>(temporary.size());
    }
    EXPECT_EQ(listed, names) << label;
    (plain == kOldPlain ? old_ones : new_ones) += 1;
    if (::testing::Test::HasFailure()) break;
  }
  std::cout << kills << " kills: " << old_ones << " left the old bulletins, " << new_ones
            << " came after both were in place, " << left << " temporary names left\n";
  EXPECT_GT(old_ones, 0);
  return left;
}

TEST(KeepLastGood, SigkillAtRandomMomentsLeavesOldOrNewBulletinsAndNoName) { kill_at_random(200); }

TEST(KeepLastGoodSlow, TwoThousandSigkills) { kill_at_random(2000); }

// The ways a new bulletin is made where the system lacks what an unnamed
// file needs, each played by refuse_calls.
struct Fallback {
  const char* what;
  std::vector<std::string> refusals;
  bool named;  // the new bulletins have a temporary name from the start
  // Without /proc: a sanitizer's runtime reads its options and threads
  // there, and fails the run at its end without them.
  bool no_proc = false;
};
const Fallback kFallbacks[] = {
    {"a file system without unnamed files", {"--no-tmpfile"}, true},
    // Linked with AT_EMPTY_PATH.
    {"a root without /proc", {"--no-proc"}, false, true},
    // Copied to a temporary name by the child that names them.
    {"a root without /proc, nor the right to link a descriptor",
     {"--no-proc", "--no-fd-link"},
     false,
     true},
};

// Plays `play` for each fallback this system can arrange (--no-proc needs
// root and a mount namespace of its own), with the prefix that arranges
// it; the test is skipped where none can be.
void play_fallbacks(
    const std::function<void(const Fallback&, const std::vector<std::string>&)>& play) {
  int played = 0;
  for (const Fallback& f : kFallbacks) {
    SCOPED_TRACE(f.what);
    if (f.no_proc && kAddressSanitizer) {
      std::cout << "not played in a sanitizer build: " << f.what << "\n";
      continue;
    }
    BinaryOptions o;
    o.prefix = refusing(f.refusals);
    o.args = {"--version"};
    if (const BinaryResult r = run_binary(o); r.status != 0) {
      std::cout << "not played here: " << f.what << " (status " << r.status << ")\n";
      continue;
    }
    ++played;
    play(f, o.prefix);
  }
  if (played == 0) GTEST_SKIP() << "no way to refuse the calls here (refuse_calls)";
}

// Every end but SIGKILL removes a temporary name: a good run, a failure
// and a signal leave only the bulletins, which are the new ones or as
// they were.
TEST(KeepLastGoodFallback, EveryEndButSigkillLeavesNoName) {
  play_fallbacks([](const Fallback& f, const std::vector<std::string>& prefix) {
    expect_good_run(prefix);
    expect_failure_keeps(prefix);
    expect_sigterm_keeps(prefix, f.named ? 1 : 0);
  });
}

// SIGKILL, which no program can catch, may leave a hidden temporary name
// only where the file had it from the start: an unnamed file is named,
// linked or copied, by a child that ends what it began.
TEST(KeepLastGoodFallback, SigkillLeavesANameOnlyWhereNoFileCanBeUnnamed) {
  play_fallbacks([](const Fallback& f, const std::vector<std::string>& prefix) {
    kill_at_random(100, prefix, f.named);
  });
}

// Twenty runs whose log is a FIFO fed after 50 ms, with a caller reading
// the bulletin in a loop all the while: how many of its reads saw the
// bulletin other than whole.
struct Reads {
  long all = 0, bad = 0;
};
Reads read_during_runs(const std::vector<std::string>& args) {
  TempDir d;
  d.write("MIRZEL.CFG", config_bytes("Top", "Bottom", "I", kPlain, "", {{"Harbor", "F.LOG", "P"}}));
  d.make_fifo("F.LOG");
  const std::string line = crlf_lines({"Mail run complete Mon Dec 21 02:15:07 2026"});
  // The whole bulletin, from a run before the caller starts.
  {
    BinaryOptions o;
    o.dir = d.path();
    BinaryProcess p(o);
    EXPECT_TRUE(feed_fifo(d.at("F.LOG"), line));
    EXPECT_EQ(p.finish().status, 0);
  }
  const std::string whole = d.read(kPlain);
  std::atomic<bool> stop{false};
  Reads reads;
  std::thread caller([&] {
    std::string got;
    char block[4096];
    while (!stop.load()) {
      const int fd = open(d.at(kPlain).c_str(), O_RDONLY);
      got.clear();
      if (fd >= 0) {
        for (ssize_t n; (n = read(fd, block, sizeof block)) > 0;) got.append(block, n);
        close(fd);
      }
      ++reads.all;
      if (got != whole) ++reads.bad;
    }
  });
  for (int run = 0; run < 20; ++run) {
    BinaryOptions o;
    o.dir = d.path();
    o.args = args;
    BinaryProcess p(o);
    EXPECT_TRUE(wait_sleeping(p.pid()));
    usleep(50000);
    EXPECT_TRUE(feed_fifo(d.at("F.LOG"), line));
    EXPECT_EQ(p.finish().status, 0);
  }
  stop.store(true);
  caller.join();
  return reads;
}

TEST(KeepLastGoodSlow, ACallerReadingInALoopNeverSeesAPartOfABulletin) {
  const Reads kept = read_during_runs(kKeep);
  const Reads in_place = read_during_runs({});
  std::cout << "--keep-last-good: " << kept.bad << " of " << kept.all
            << " reads empty or partial; without it: " << in_place.bad << " of " << in_place.all
            << "\n";
  EXPECT_GT(kept.all, 20);
  EXPECT_EQ(kept.bad, 0);
}

}  // namespace
}  // namespace mirzel::testing
