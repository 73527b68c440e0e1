// Generated boards on real files, each checked through the check's library
// and then run for real in a copy; see real_boards.h.
#include "check/real_boards.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bulletin/frames.h"
#include "check/check.h"
#include "check/check_process.h"
#include "check/posix_board.h"
#include "check/random_picks.h"
#include "failure/failure_message.h"
#include "failure/report.h"
#include "host/path_name.h"
#include "support/binary_run.h"
#include "support/sanitizer.h"
#include "support/tool_run.h"

namespace mirzel::testing {
namespace {

// A board as data, written the same way to the checked directory and to
// the copy that is run.
struct RealBoard {
  std::map<std::string, std::string> files;  // relative path -> bytes
  std::map<std::string, mode_t> modes;       // chmod once written
  std::set<std::string> directories;
  std::map<std::string, std::string> links;  // name -> target
  std::set<std::string> fifos;
  std::uint64_t file_size = 0;  // a file-size limit, 0 for none
  int descriptors = 0;          // a descriptor limit, 0 for none
  bool unprivileged = false;    // checked and run as nobody
  std::string description;

  void write(const TempDir& dir) const {
    chmod(dir.path().c_str(), 0777);
    for (const std::string& d : directories) mkdir(dir.at(d).c_str(), 0755);
    for (const auto& [path, bytes] : files) dir.write(path, bytes);
    for (const auto& [name, target] : links) (void)!symlink(target.c_str(), dir.at(name).c_str());
    for (const std::string& f : fifos) dir.make_fifo(f);
    for (const auto& [path, mode] : modes) chmod(dir.at(path).c_str(), mode);
  }
};

class Generator final : public RandomPicks {
 public:
  using RandomPicks::RandomPicks;

  RealBoard board() {
    RealBoard b;
    b.directories = {"LOGS", "OUT", "RO"};
    b.modes["RO"] = 0555;
    for (const char* log : {"LOGS/A.LOG", "LOGS/B.LOG", "C.LOG", "D.LOG"}) {
      const double roll = uniform();
      if (roll < 0.04) {
        b.fifos.insert(log);
      } else if (roll < 0.06) {
        b.links[log] = "GONE.LOG";
      } else if (roll < 0.07) {
        b.links[log] = log + std::string(log).substr(std::string(log).find_last_of('/') + 1);
      } else if (roll < 0.92) {
        b.files[log] = log_bytes();
        if (chance(0.06)) b.modes[log] = 0;
      }
    }
    if (chance(0.2)) b.files["NETSTAT.TXT"] = "an old bulletin\r\n";
    if (chance(0.3))
      b.links["LINK.TXT"] = pick<std::string>({"LOGS/A.LOG", "NEW.TXT", "NOPE/N.TXT"});
    if (chance(0.15)) b.file_size = pick<std::uint64_t>({0, 200, 700, 1024, 2048});
    // AddressSanitizer needs descriptors of its own.
    if (chance(0.1) && !kAddressSanitizer) b.descriptors = pick({4, 5});
    b.unprivileged = geteuid() == 0 && chance(0.15);

    if (chance(0.02)) {
      b.description = "no MIRZEL.CFG";
      return b;
    }
    if (chance(0.01)) {
      b.fifos.insert("MIRZEL.CFG");
      b.description = "MIRZEL.CFG is a FIFO";
      return b;
    }
    const std::string style = chance(0.92) ? pick<std::string>({"X", "x", "I", "i", "A", "a", "A"})
                                           : pick<std::string>({"X ", "", "Q"});
    std::vector<std::string> lines = {
        "free", "", "", shown_text(), shown_text(), style, bulletin_path(), bulletin_path(), "---"};
    const int records = chance(0.04) ? pick({11, 12}) : static_cast<int>(rng_() % 6);
    for (int k = 0; k < records; ++k) {
      lines.push_back(chance(0.97) ? pick<std::string>({"Harbor Net", "Lakeside Mail", ""})
                                   : std::string(78, 'n'));
      lines.push_back(log_path());
      lines.push_back(pick<std::string>({"P", "p", "R", "r", "P", "R", "Q"}));
      lines.push_back("free");
      lines.push_back("");
    }
    std::string cfg;
    const bool lf_only = chance(0.02);
    for (const std::string& line : lines) cfg += line + (lf_only ? "\n" : "\r\n");
    if (chance(0.03)) cfg += "\r\n";
    if (chance(0.03) && !cfg.empty()) cfg.resize(rng_() % cfg.size());
    b.files["MIRZEL.CFG"] = cfg;
    if (chance(0.02)) b.modes["MIRZEL.CFG"] = 0;
    b.description = "MIRZEL.CFG " + ::testing::PrintToString(cfg);
    return b;
  }

 private:
  std::string shown_text() {
    return chance(0.05) ? std::string(300, '-') : pick<std::string>({"Welcome", "", "@X0Fbright"});
  }
  std::string log_path() {
    if (chance(0.9)) return pick<std::string>({"LOGS\\A.LOG", "LOGS/B.LOG", "C.LOG", "D.LOG"});
    return pick<std::string>({"MISSING.LOG", "LOGS", "BAD..LOG", "NOPE/C.LOG", "NETSTAT.TXT",
                              "LINK.TXT", "/dev/null", ""});
  }
  std::string bulletin_path() {
    if (chance(0.85)) return pick<std::string>({"NETSTAT.TXT", "netstat.ans", "OUT\\N.TXT"});
    return pick<std::string>({"RO\\N.TXT", "NOPE\\N.TXT", "LOGS", "BAD..TXT", "", "MIRZEL.CFG",
                              "C.LOG", "LINK.TXT", "N.TXT "});
  }
  std::string log_bytes() {
    switch (rng_() % 10) {
      case 0: return "Mail run complete Mon Dec 21 02:15:07 2026\r\nolder\r\n";
      case 1: return "\r\n\r\nPoll ended (2026-12-21 02:31)\r\n";
      case 2: return "first run 01:00\nsecond run 02:00\n";
      case 3: return "";
      case 4: return "\r\n";
      case 5: return std::string(rng_() % 4 == 0 ? 33000 : 3000, 'L') + "\r\n";
      case 6: return "Poll\x1b[1m ended 02:31\r\n";
      default: return "Poll ended (2026-12-21 02:31)\r\n";
    }
  }
};

// What the check says of a board, as far as a run shows it.
struct Prediction {
  int errors = 0;
  RunEnd end = RunEnd::kNormal;
  std::string wait_path;
  bool waits_for_reader = false;  // a FIFO bulletin, not a FIFO input
  bool fails = false;             // a failure is reported (after the wait, too)
  std::string console;            // all a run prints, its banner first
  struct Bulletin {
    std::string path;
    bool touched = false;
    bool created = false;
    std::uint64_t bytes = 0;
  };
  std::vector<Bulletin> bulletins;
};

std::string location_of(Step step) {
  const LocationText text = location_text(step);
  return {text.data(), text.size()};
}

// What a run prints after its banner, by the check's plan: the line it
// echoes for each network it reads, pass by pass, then how it ends.
Prediction predict(const CheckResult& r) {
  Prediction p;
  for (const Finding& f : r.findings) p.errors += f.severity == Severity::kError;
  p.end = r.end;
  p.wait_path = r.wait.path;
  p.waits_for_reader = r.wait.kind == WaitKind::kReader;
  const RunAccount& a = r.account;
  if (a.setup_failure) {
    p.console = setup_report(*a.setup_failure).view();
    return p;
  }
  p.console = banner_bytes();
  for (std::size_t pass = 0; pass < r.bulletins.size(); ++pass) {
    if (!r.bulletins[pass].begun) continue;
    for (const NetworkPlan& n : r.networks) {
      const bool second = pass == 1 && n.second_differs;
      if ((second ? n.second_read : n.read) == NetworkRead::kRead) {
        p.console += (second ? n.second_line : n.line) + kCRLF;
      }
    }
  }
  if (r.end == RunEnd::kInvalidStyle) p.console += std::string(kInvalidStyleText) + kCRLF;
  // Stopped where it waits, a run still writes out what it holds, which
  // may fail too.
  if (r.end == RunEnd::kWaits) p.console += kBreakWord;
  for (const FailureAccount& f : a.failures) {
    p.console += report_bytes(failure_message(f.code), location_of(f.step));
  }
  p.fails = !a.failures.empty();
  for (const BulletinPlan& b : r.bulletins) {
    const bool touched = b.begun && b.fate != BulletinFate::kUntouched;
    p.bulletins.push_back({b.path, touched, b.fate == BulletinFate::kCreated, b.bytes});
  }
  return p;
}

// Length-prefixed fields, for a prediction made in a child process.
void put(std::string& out, const std::string& field) {
  out += std::to_string(field.size()) + ":" + field;
}
std::string take(const std::string& in, std::size_t& at) {
  const std::size_t colon = in.find(':', at);
  if (colon == std::string::npos) return {};
  const std::size_t n = std::stoul(in.substr(at, colon - at));
  at = colon + 1 + n;
  return in.substr(colon + 1, n);
}
std::string encode(const Prediction& p) {
  std::string out;
  put(out, std::to_string(p.errors));
  put(out, std::to_string(static_cast<int>(p.end)));
  put(out, p.wait_path);
  put(out, std::to_string(p.waits_for_reader));
  put(out, std::to_string(p.fails));
  put(out, p.console);
  for (const Prediction::Bulletin& b : p.bulletins) {
    put(out, b.path);
    put(out, std::to_string(b.touched) + std::to_string(b.created) + std::to_string(b.bytes));
  }
  return out;
}
Prediction decode(const std::string& in) {
  Prediction p;
  std::size_t at = 0;
  p.errors = std::stoi(take(in, at));
  p.end = static_cast<RunEnd>(std::stoi(take(in, at)));
  p.wait_path = take(in, at);
  p.waits_for_reader = take(in, at) == "1";
  p.fails = take(in, at) == "1";
  p.console = take(in, at);
  while (at < in.size()) {
    Prediction::Bulletin b;
    b.path = take(in, at);
    const std::string state = take(in, at);
    b.touched = state[0] == '1';
    b.created = state[1] == '1';
    b.bytes = std::stoull(state.substr(2));
    p.bulletins.push_back(b);
  }
  return p;
}

CheckOptions options_for(const RealBoard& b) {
  CheckOptions o;
  o.limits.file_size = b.file_size != 0 ? b.file_size : kNoLimit;
  o.limits.descriptors = b.descriptors != 0 ? static_cast<std::uint64_t>(b.descriptors) : kNoLimit;
  o.limits.open_descriptors = {0, 1, 2};
  return o;
}

// The check of `dir` through the library, in a child that becomes nobody
// when the board asks for it; the test process keeps its directory.
Prediction check(const TempDir& dir, const RealBoard& b) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::string out = "!";
    if ((!b.unprivileged || become_user("nobody").empty()) && chdir(dir.path().c_str()) == 0) {
      PosixBoard files;
      out = encode(predict(check_board(files, options_for(b))));
    }
    for (std::size_t done = 0; done < out.size();) {
      const ssize_t n = ::write(fds[1], out.data() + done, out.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    _exit(0);
  }
  close(fds[1]);
  std::string in;
  char buffer[4096];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) in.append(buffer, n);
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  if (in.empty() || in == "!") ADD_FAILURE() << "the check's child gave no prediction";
  return in.empty() || in == "!" ? Prediction{} : decode(in);
}

struct FileState {
  bool exists = false;
  ino_t inode = 0;
  off_t size = 0;
};
FileState state_of(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return {true, st.st_ino, st.st_size};
}

}  // namespace

std::map<std::string, int> check_boards(unsigned seed, int count) {
  Generator generate(seed);
  std::map<std::string, int> ends;
  for (int i = 0; i < count; ++i) {
    const RealBoard board = generate.board();
    SCOPED_TRACE("board " + std::to_string(i) + " of seed " + std::to_string(seed) +
                 (board.unprivileged ? ", as nobody" : "") + ", file size limit " +
                 std::to_string(board.file_size) + ", descriptor limit " +
                 std::to_string(board.descriptors) + ": " + board.description);
    TempDir dir, copy;
    board.write(dir);
    board.write(copy);
    const Prediction p = check(dir, board);

    BinaryOptions o;
    o.dir = copy.path();
    o.timeout_ms = 5000;
    if (board.file_size != 0 || board.descriptors != 0) {
      o.prefix = {"prlimit"};
      if (board.file_size != 0) o.prefix.push_back("--fsize=" + std::to_string(board.file_size));
      if (board.descriptors != 0)
        o.prefix.push_back("--nofile=" + std::to_string(board.descriptors));
      o.prefix.push_back("--");
    }
    if (board.unprivileged) {
      o.prefix.insert(o.prefix.end(),
                      {"setpriv", "--reuid=65534", "--regid=65534", "--init-groups", "--"});
    }
    BinaryProcess process(o);
    int writer = -1;
    if (p.end == RunEnd::kWaits) {
      // A bounded writer finds the run at a FIFO input; a run that waits
      // for a reader of its bulletin sleeps. The run is then stopped there,
      // as a scheduler would stop it.
      if (p.waits_for_reader) {
        EXPECT_TRUE(wait_sleeping(process.pid(), 5000)) << "the run never waited";
      } else {
        writer = fifo_writer(copy.at(native_path(p.wait_path)), 5000);
        EXPECT_GE(writer, 0) << "the run never waited at " << p.wait_path;
      }
      process.signal(SIGTERM);
    }
    const BinaryResult ran = process.finish();
    if (writer >= 0) close(writer);
    EXPECT_FALSE(ran.timed_out) << "the run waited where the check said it would not";

    // How it ends.
    switch (p.end) {
      case RunEnd::kNormal: EXPECT_EQ(ran.status, 0) << ran.out; break;
      case RunEnd::kFailure:
      case RunEnd::kInvalidStyle: EXPECT_EQ(ran.status, 1) << ran.out; break;
      case RunEnd::kWaits:
        // The end reason is the last: a failure met writing out, or the
        // signal.
        EXPECT_EQ(ran.signal, p.fails ? 0 : SIGTERM) << ran.out;
        EXPECT_EQ(ran.status, p.fails ? 1 : -1) << ran.out;
        break;
    }
    ++ends[p.end == RunEnd::kWaits ? "waits" : p.end == RunEnd::kNormal ? "normal" : "stops"];
    EXPECT_EQ(p.errors == 0, p.end == RunEnd::kNormal);
    // What it prints: every line echoed, every report with its location.
    EXPECT_EQ(ran.out, p.console);
    // What it leaves: each bulletin the size the plan says; the others as
    // they were.
    std::map<ino_t, std::uint64_t> sizes;
    for (const Prediction::Bulletin& b : p.bulletins) {
      if (!b.touched) continue;
      const FileState now = state_of(copy.at(native_path(b.path)));
      EXPECT_TRUE(now.exists) << b.path;
      // The first pass to open a file makes it or replaces it; a second
      // one to the same file finds the first one's.
      if (sizes.count(now.inode) == 0) {
        EXPECT_EQ(b.created, !state_of(dir.at(native_path(b.path))).exists) << b.path;
      }
      sizes[now.inode] = b.bytes;
    }
    for (const Prediction::Bulletin& b : p.bulletins) {
      if (b.touched || b.path.empty()) continue;
      const FileState before = state_of(dir.at(native_path(b.path)));
      const FileState now = state_of(copy.at(native_path(b.path)));
      if (now.exists && sizes.count(now.inode) != 0) continue;
      EXPECT_EQ(now.exists, before.exists) << b.path;
      EXPECT_EQ(now.size, before.size) << b.path;
    }
    for (const Prediction::Bulletin& b : p.bulletins) {
      const FileState now = state_of(copy.at(native_path(b.path)));
      if (b.touched && now.exists) {
        EXPECT_EQ(static_cast<std::uint64_t>(now.size), sizes[now.inode]) << b.path;
      }
    }
    if (::testing::Test::HasFailure()) break;
  }
  return ends;
}

bool can_check_real_boards() {
  return have_command("prlimit") && (geteuid() != 0 || have_command("setpriv"));
}

}  // namespace mirzel::testing
