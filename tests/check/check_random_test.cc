// mirzel-check never disagrees with a run. Over generated board directories
// on the fake host, each is checked and then run: a board passed without an
// error runs to a normal end, and an error the check names is the failure
// the run meets, with the run's own message and location. The lines and
// times the check shows are the ones the run echoes and writes.
#include <errno.h>
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bulletin/frames.h"
#include "check/check.h"
#include "check/probe.h"
#include "host/path_name.h"
#include "run/run.h"
#include "support/binary_run.h"
#include "support/fake_host.h"

namespace mirzel::testing {
namespace {

// A board directory on the fake host: files, directories, and what the file
// system refuses, all as data.
struct Board {
  std::map<std::string, std::string> files;
  std::set<std::string> directories;
  std::map<std::string, int> create_errors;  // bulletin path -> errno of its create
  std::vector<Fault> faults;                 // open and read faults on inputs
  std::string description;                   // the choices made, for a failure message

  void install(FakeHost& host) const {
    for (const auto& [path, bytes] : files) host.put_file(path, bytes);
    for (const std::string& dir : directories) host.put_directory(dir);
    host.faults = faults;
    for (const auto& [path, error] : create_errors) {
      host.faults.push_back({HostOp::kCreate, 0, path, error});
    }
  }
};

// Answers as the fake host behaves: it creates a file anywhere but on a
// directory or where a create fault is set.
class BoardProbe final : public Probe {
 public:
  explicit BoardProbe(const Board& board) : board_(board) {}
  PathKind kind(const std::string& path) override {
    if (board_.files.count(path) != 0) return PathKind::kRegular;
    if (board_.directories.count(path) != 0) return PathKind::kDirectory;
    return PathKind::kNone;
  }
  std::string identity(const std::string& path) override { return path; }
  int create_error(const std::string& path) override {
    if (board_.directories.count(path) != 0) return EISDIR;
    const auto it = board_.create_errors.find(path);
    return it == board_.create_errors.end() ? 0 : it->second;
  }

 private:
  const Board& board_;
};

class Generator {
 public:
  explicit Generator(unsigned seed) : rng_(seed) {}

  Board board() {
    Board b;
    b.directories.insert("LOGS");
    for (const char* log : {"LOGS/A.LOG", "LOGS/B.LOG", "C.LOG", "D.LOG", "E.LOG"}) {
      if (chance(0.9)) b.files[log] = log_bytes();
    }
    if (chance(0.05)) b.faults.push_back({HostOp::kOpenRead, 0, pick_log(), pick({EACCES, EIO})});
    if (chance(0.05)) b.faults.push_back({HostOp::kRead, 0, pick_log(), pick({EIO, EACCES})});
    b.create_errors["OUT/N.TXT"] = ENOENT;
    b.create_errors["RO.TXT"] = EACCES;
    b.create_errors["ROFS.TXT"] = EROFS;
    b.create_errors["FULL.TXT"] = ENOSPC;

    if (chance(0.03)) {
      b.description = "no MIRZEL.CFG";
      return b;
    }
    if (chance(0.01)) {
      b.directories.insert("MIRZEL.CFG");
      b.description = "MIRZEL.CFG is a directory";
      return b;
    }
    const std::string style = chance(0.9) ? pick<std::string>({"X", "x", "I", "i", "A", "a", "A"})
                                          : pick<std::string>({"X ", " A", "", "Q", "XA", "i\t"});
    std::vector<std::string> lines = {text(),          text(),          text(),
                                      shown_text(),    shown_text(),    style,
                                      bulletin_path(), bulletin_path(), text()};
    const int records = chance(0.05) ? pick({11, 12}) : static_cast<int>(rng_() % 6);
    for (int k = 0; k < records; ++k) {
      lines.push_back(name());
      lines.push_back(log_path());
      lines.push_back(pick<std::string>({"P", "p", "R", "r", "P", "R", "", "P ", "Q", " R"}));
      lines.push_back(text());
      lines.push_back(text());
    }
    std::string cfg;
    const bool lf_only = chance(0.03);
    const bool lone_cr = chance(0.05);
    for (const std::string& line : lines) cfg += line + (lf_only ? "\n" : lone_cr ? "\r" : "\r\n");
    if (chance(0.03)) cfg += "\r\n";
    if (chance(0.02)) cfg += "stray\r\n";
    if (chance(0.05)) cfg += "\x1a trailer";
    if (chance(0.03) && !cfg.empty()) cfg.resize(rng_() % cfg.size());
    if (chance(0.005)) cfg.insert(rng_() % (cfg.size() + 1), std::string(33000, 'w'));
    b.files["MIRZEL.CFG"] = cfg;
    b.description = "MIRZEL.CFG " + ::testing::PrintToString(cfg);
    for (const auto& [path, bytes] : b.files) {
      if (path != "MIRZEL.CFG")
        b.description += "\n" + path + " " + ::testing::PrintToString(bytes);
    }
    return b;
  }

 private:
  bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
  template <typename T>
  T pick(std::initializer_list<T> choices) {
    return *(choices.begin() + rng_() % choices.size());
  }
  std::string pick_log() { return pick<std::string>({"LOGS/A.LOG", "C.LOG", "D.LOG"}); }

  std::string text() {
    return pick<std::string>({"", "free", "--- networks follow ---", "a\nb", "12"});
  }
  std::string shown_text() {
    return pick<std::string>(
        {"", "Welcome to The Lighthouse BBS", "Z\xc3\xbcrich", "@X0Fbright", std::string(90, '-')});
  }
  std::string name() {
    if (chance(0.9))
      return pick<std::string>({"Harbor Net", "Lakeside Mail", "", "M\xc3\xbcnchen"});
    return pick<std::string>(
        {std::string(77, 'n'), std::string(78, 'n'), std::string(81, 'n'), " Net "});
  }
  std::string log_path() {
    if (chance(0.9)) {
      return pick<std::string>({"LOGS\\A.LOG", "LOGS/B.LOG", "C.LOG", "D.LOG", "E.LOG"});
    }
    return pick<std::string>({"MISSING.LOG", "LOGS", "BAD..LOG", "X:Y.LOG", "", "C.LOG ",
                              "NOPE/C.LOG", "NETSTAT.TXT", "MIRZEL.CFG"});
  }
  std::string bulletin_path() {
    if (chance(0.85)) return pick<std::string>({"NETSTAT.TXT", "netstat.ans", "N.TXT "});
    return pick<std::string>({"OUT\\N.TXT", "RO.TXT", "ROFS.TXT", "FULL.TXT", "LOGS", "BAD..TXT",
                              "C:N.TXT", "C:\\N.TXT", "", "MIRZEL.CFG", "C.LOG", "MISSING.LOG",
                              "LOGS\\A.LOG", "NETSTAT.TXT"});
  }
  std::string log_bytes() {
    switch (rng_() % 16) {
      case 0: return "Mail run complete Mon Dec 21 02:15:07 2026\r\nolder\r\n";
      case 1: return "\r\n\r\nPoll ended (2026-12-21 02:31)\r\n";
      case 2: return "first run 01:00\nsecond run 02:00\n";
      case 3: return "";
      case 4: return "\r\n\r\n";
      case 5: return "\x1aMail run complete Mon Dec 21 02:15:07 2026\r\n";
      case 6: return std::string("\0\0\r\nNul first 12\r\n", 18);
      case 7: return "complete\r\n";
      case 8: return rng_() % 8 == 0 ? std::string(33000, 'L') + "\r\n" : "short 1\r\n";
      case 9: return std::string(600, '\r') + "late line 7\r";
      case 10: {
        std::string bytes;
        const std::string alphabet =
            std::string("ab 09\r\n\x1a\xc3\xbc", 10) + std::string(1, '\0');
        for (int i = static_cast<int>(rng_() % 50); i > 0; --i) {
          bytes.push_back(alphabet[rng_() % alphabet.size()]);
        }
        return bytes;
      }
      default: return "Poll ended (2026-12-21 02:31)\r\n";
    }
  }
  std::mt19937 rng_;
};

const Finding* first_error(const CheckResult& r) {
  for (const Finding& f : r.findings) {
    if (f.severity == Severity::kError) return &f;
  }
  return nullptr;
}

// The run's console after its banner, write by write.
std::vector<std::string> console_after_banner(const FakeHost& host) {
  std::vector<std::string> writes;
  bool banner = true;
  std::size_t index = 0;
  for (const HostCall& call : host.calls) {
    if (call.op == HostOp::kOpenRead) banner = false;
    if (call.op != HostOp::kConsoleWrite) continue;
    if (!banner) writes.push_back(host.console_writes[index]);
    ++index;
  }
  return writes;
}

TEST(CheckAgainstRun, TenThousandBoardsAgree) {
  Generator generate(20261221);
  int compared = 0, errors = 0;
  std::map<std::string, int> messages;
  for (int attempt = 0; compared < 10000 && attempt < 20000; ++attempt) {
    const Board board = generate.board();
    SCOPED_TRACE("board " + std::to_string(attempt) + ": " + board.description);

    FakeHost files;
    board.install(files);
    BoardProbe probe(board);
    const CheckResult check = check_board(files, probe, "MIRZEL.CFG");
    // The check reads and creates nothing for writing.
    ASSERT_TRUE(files.opened_for_writing.empty());
    ASSERT_EQ(files.open_handles(), 0u);
    ++compared;

    FakeHost host;
    board.install(host);
    const ExitOutcome outcome = exit_outcome(run_program(host));
    const std::vector<std::string> console = console_after_banner(host);

    int error_count = 0;
    for (const Finding& f : check.findings) error_count += f.severity == Severity::kError;
    ASSERT_LE(error_count, 1) << format_result(check, "MIRZEL.CFG");
    const Finding* error = first_error(check);
    switch (check.end) {
      case RunEnd::kNormal:
        ASSERT_EQ(error, nullptr);
        ASSERT_EQ(outcome.status, 0) << host.console;
        break;
      case RunEnd::kFailure:
        ++errors;
        ++messages[check.message];
        ASSERT_NE(error, nullptr);
        ASSERT_EQ(error->text.rfind(check.message, 0), 0u) << error->text;
        ASSERT_EQ(outcome.status, 1);
        ASSERT_FALSE(console.empty());
        ASSERT_EQ(console.back(), report_bytes(check.message, check.location));
        break;
      case RunEnd::kInvalidStyle:
        ++errors;
        ++messages["invalid style"];
        ASSERT_NE(error, nullptr);
        ASSERT_EQ(error->line, 6);
        ASSERT_EQ(outcome.status, 1);
        ASSERT_EQ(console, std::vector<std::string>{std::string(kInvalidStyleText) + kCRLF});
        ASSERT_TRUE(host.opened_for_writing.empty());
        break;
      case RunEnd::kUnknown: FAIL() << "no FIFO on the fake host";
    }

    // The line named is where the run was: the routine of its report's
    // location, the bulletins it created and the logs it echoed tell it.
    if (check.end == RunEnd::kFailure) {
      const std::string routine = check.location.substr(0, 4);
      const int records = static_cast<int>(check.networks.size());
      const int pass = static_cast<int>(host.opened_for_writing.size());
      const int entry = static_cast<int>(console.size()) - 1 - (pass > 1 ? records : 0);
      int line = -1;
      if (routine == "0220") {
        // A directory opens, and fails at its first read.
        const bool whole = check.location == "0220:0001" || board.directories.count("MIRZEL.CFG");
        line = whole ? 0 : -2;
      } else if (check.message == failure_message(FailureCode::kIllegalFunctionCall)) {
        line = 10 + 5 * entry;
      } else if (routine == "0320") {
        line = 11 + 5 * entry;
      } else if (routine == "0331") {
        line = pass == 0 ? 7 : 8;
      }
      if (line == -2) {
        ASSERT_GT(error->line, 0) << error->text;
      } else {
        ASSERT_EQ(error->line, line) << error->text << " at " << check.location;
      }
    }

    // The lines the check shows are the run's first-pass echoes, and the
    // bulletins it names are the ones the run creates.
    if (check.end == RunEnd::kInvalidStyle || !check.loaded) continue;
    std::vector<std::string> echoes;
    for (const NetworkPlan& net : check.networks) {
      if (net.reached) echoes.push_back(net.line + kCRLF);
    }
    ASSERT_GE(console.size(), echoes.size());
    ASSERT_EQ(std::vector<std::string>(console.begin(), console.begin() + echoes.size()), echoes);
    if (check.end == RunEnd::kNormal) {
      const bool two = check.writes.size() == 2;
      ASSERT_EQ(console.size(), echoes.size() * (two ? 2 : 1));
      ASSERT_EQ(host.opened_for_writing.size(), check.writes.size());
      for (std::size_t i = 0; i < check.writes.size(); ++i) {
        ASSERT_EQ(host.opened_for_writing[i], native_path(check.writes[i]));
      }
    }
  }
  ASSERT_GE(compared, 10000);
  // The generator reaches both ends and many failures, or the agreement
  // above says little.
  EXPECT_GT(errors, compared / 4);
  EXPECT_LT(errors, compared * 9 / 10);
  EXPECT_GE(messages.size(), 12u);
  std::string seen;
  for (const auto& [message, count] : messages)
    seen += message + ": " + std::to_string(count) + "\n";
  std::cout << compared << " boards compared, " << errors << " with an error:\n" << seen;
}

}  // namespace
}  // namespace mirzel::testing
