// mirzel-check never disagrees with a run. Over generated board directories
// on the fake host, each is checked and then run: the account of the run
// the check played is the account of the run, a board passed without an
// error runs to a normal end, every error the check names is a failure the
// run reports, on the line it comes from, and the lines and bulletin sizes
// of the check's plan are the ones the run echoes and leaves.
#include <errno.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bulletin/frames.h"
#include "check/board_files.h"
#include "check/check.h"
#include "check/random_picks.h"
#include "failure/report.h"
#include "host/path_name.h"
#include "run/run.h"
#include "support/account_text.h"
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

// The board as the check sees it: reads go to a fake host that holds the
// board, every other question is answered from the board's data as the
// fake host would behave (it creates a file anywhere but on a directory or
// where a create fault is set).
class FakeBoard final : public BoardFiles {
 public:
  explicit FakeBoard(const Board& board) : board_(board) { board.install(files_); }
  // The fake host fails an open that has a fault before it looks for
  // the file; such an open is let through to meet the fault.
  ReadLook look_read(const std::string& path) override {
    for (const Fault& f : board_.faults) {
      if (f.op == HostOp::kOpenRead && (f.path.empty() || native_path(f.path) == native_path(path)))
        return {0, FileKind::kRegular};
    }
    const FileIdentity id = files_.identify(path);
    return {id.error, id.kind};
  }
  OpenResult open_read(const std::string& path) override {
    return files_.open_read(path, Sharing::kDenyNone);
  }
  IoResult read_block(Handle h, char* buffer, std::size_t max) override {
    return files_.read_block(h, buffer, max);
  }
  void close(Handle h) override { files_.close(h); }
  FileIdentity identify(const std::string& path) override { return files_.identify(path); }
  CreateLook look_create(const std::string& path) override {
    const std::string name = native_path(path);
    CreateLook c;
    if (const auto it = board_.create_errors.find(name); it != board_.create_errors.end()) {
      c.error = it->second;
    } else if (board_.directories.count(name) != 0) {
      c.error = EISDIR;
    } else if (board_.files.count(name) != 0 || files_.has_file(name)) {
      c.exists = true;
      c.identity = files_.identify(name);
    } else {
      c.directory = {0, FileKind::kDirectory, 1, 1};
      c.name = name;
    }
    return c;
  }
  PathLook look(const std::string& path) override {
    PathLook p;
    p.error = files_.identify(path).error == 0 ? 0 : ENOENT;
    return p;
  }
  const FakeHost& host() const { return files_; }

 private:
  const Board& board_;
  FakeHost files_;
};

class Generator final : public RandomPicks {
 public:
  using RandomPicks::RandomPicks;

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
};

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

// How often `host` was asked to open `path` (native) for reading.
std::size_t opens_of(const FakeHost& host, const std::string& path) {
  return static_cast<std::size_t>(std::count_if(
      host.calls.begin(), host.calls.end(),
      [&](const HostCall& c) { return c.op == HostOp::kOpenRead && c.path == path; }));
}

std::string location_of(Step step) {
  const LocationText text = location_text(step);
  return {text.data(), text.size()};
}

TEST(CheckAgainstRun, TenThousandBoardsAgree) {
  Generator generate(20261221);
  int compared = 0, errors = 0;
  std::map<std::string, int> messages;
  CheckOptions options;
  options.user = "sysop";
  for (int attempt = 0; compared < 10000 && attempt < 20000; ++attempt) {
    const Board board = generate.board();
    SCOPED_TRACE("board " + std::to_string(attempt) + ": " + board.description);

    FakeBoard files(board);
    const CheckResult check = check_board(files, options);
    // The check writes nothing, and leaves nothing open.
    ASSERT_TRUE(files.host().opened_for_writing.empty());
    ASSERT_EQ(files.host().open_handles(), 0u);
    ++compared;

    FakeHost host;
    board.install(host);
    const RunAccount ran = run_program(host);
    const ExitOutcome outcome = exit_outcome(ran);
    const std::vector<std::string> console = console_after_banner(host);
    // What the check says of a file comes from the bytes the run it plays
    // read, or from one read of its own where those do not tell.
    if (outcome.status == 0) {
      for (const auto& [path, bytes] : board.files) {
        ASSERT_LE(opens_of(files.host(), path), opens_of(host, path) + 1) << path;
      }
    }

    // The run the check played is the run: every failure with its
    // location, file, errno and rule, every pass with its bytes and lines.
    ASSERT_EQ(account_text(check.account), account_text(ran)) << format_result(check, options);

    std::vector<const Finding*> found;
    for (const Finding& f : check.findings) {
      if (f.severity == Severity::kError) found.push_back(&f);
    }
    ASSERT_EQ(found.empty(), outcome.status == 0) << format_result(check, options);
    switch (check.end) {
      case RunEnd::kNormal: ASSERT_EQ(outcome.status, 0); break;
      case RunEnd::kFailure: {
        ++errors;
        const FailureAccount& last = ran.failures.back();
        ++messages[std::string(failure_message(last.code))];
        ASSERT_EQ(found.size(), ran.failures.size());
        for (std::size_t i = 0; i < found.size(); ++i) {
          ASSERT_EQ(found[i]->text.rfind(failure_message(ran.failures[i].code), 0), 0u)
              << found[i]->text;
        }
        ASSERT_FALSE(console.empty());
        ASSERT_EQ(console.back(), report_bytes(failure_message(last.code), location_of(last.step)));
        break;
      }
      case RunEnd::kInvalidStyle:
        ++errors;
        ++messages["invalid style"];
        ASSERT_EQ(found.size(), 1u);
        ASSERT_EQ(found[0]->line, 6);
        ASSERT_EQ(console, std::vector<std::string>{std::string(kInvalidStyleText) + kCRLF});
        break;
      case RunEnd::kWaits: FAIL() << "no FIFO and no slow read on the fake host";
    }

    // The line named is where the run was, as its location, the bulletins
    // it opened and the logs it echoed tell it.
    if (check.end == RunEnd::kFailure) {
      const FailureAccount& first = ran.failures.front();
      const std::string location = location_of(first.step);
      const std::string routine = location.substr(0, 4);
      const int records = static_cast<int>(check.networks.size());
      const int pass = static_cast<int>(ran.passes.size());
      const int echoes = static_cast<int>(console.size()) - static_cast<int>(ran.failures.size());
      const int entry = echoes - (pass > 1 ? records : 0);
      int line = -1;
      if (routine == "0220") {
        // Before the configuration is loaded: the file as a whole when its
        // open fails, the line being read otherwise.
        line = location == "0220:0001" || board.directories.count("MIRZEL.CFG") ? 0 : -2;
      } else if (first.code == FailureCode::kIllegalFunctionCall) {
        line = 10 + 5 * entry;
      } else if (routine == "0320") {
        line = 11 + 5 * entry;
      } else if (routine == "0331") {
        line = pass == 1 ? 7 : 8;
      }
      if (line == -2) {
        ASSERT_GT(found[0]->line, 0) << found[0]->text;
      } else if (line >= 0) {
        ASSERT_EQ(found[0]->line, line) << found[0]->text << " at " << location;
      }
    }

    // The plan: the lines the check shows are the run's first-pass echoes,
    // and each bulletin holds the bytes it says.
    if (!check.loaded) continue;
    std::vector<std::string> echoes;
    for (const NetworkPlan& net : check.networks) {
      if (net.read == NetworkRead::kRead) echoes.push_back(net.line + kCRLF);
    }
    ASSERT_GE(console.size(), echoes.size());
    ASSERT_EQ(std::vector<std::string>(console.begin(), console.begin() + echoes.size()), echoes);
    std::map<std::string, std::uint64_t> sizes;
    for (const BulletinPlan& b : check.bulletins) {
      if (b.fate != BulletinFate::kUntouched) sizes[native_path(b.path)] = b.bytes;
    }
    for (const auto& [path, bytes] : sizes) {
      ASSERT_TRUE(host.has_file(path)) << path;
      ASSERT_EQ(host.file(path).size(), bytes) << path;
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

// A log whose first lines the run has read is not opened again by the
// check; one of lone CRs, whose first LF the run never reached, is opened
// once more to be told from a mailer's record.
TEST(CheckAgainstRun, TheCheckReadsALogOnlyWhereTheRunsBytesDoNotTell) {
  std::string padded;
  for (int i = 0; i < 600; ++i) padded += "\r\n";
  const std::string lone_crs = std::string(600, '\r') + "Poll ended (2026-12-21 02:31)\r";
  Board board;
  board.files["LOGS/P.LOG"] = padded + "Mail run complete Mon Dec 21 02:15:07 2026\r\nmore\r\n";
  board.files["R.LOG"] = "Poll ended (2026-12-21 02:31)\r\n";
  board.files["CR.LOG"] = lone_crs + std::string(600, 'x');
  board.directories.insert("LOGS");
  std::string cfg;
  for (const char* line : {"MIRZEL.CFG",
                           "",
                           "",
                           "Welcome",
                           "Bye",
                           "A",
                           "netstat.asc",
                           "netstat.ans",
                           "---",
                           "Harbor Net",
                           "LOGS\\P.LOG",
                           "P",
                           "",
                           "",
                           "Lakeside",
                           "R.LOG",
                           "R",
                           "",
                           "",
                           "Lone",
                           "CR.LOG",
                           "R",
                           "",
                           ""}) {
    cfg += std::string(line) + "\r\n";
  }
  board.files["MIRZEL.CFG"] = cfg;

  FakeBoard files(board);
  const CheckResult check = check_board(files, CheckOptions{});
  ASSERT_EQ(check.end, RunEnd::kNormal);
  const std::pair<const char*, std::size_t> opens[] = {
      {"LOGS/P.LOG", 2}, {"R.LOG", 2}, {"CR.LOG", 3}, {"MIRZEL.CFG", 1}};
  for (const auto& [path, count] : opens) {
    EXPECT_EQ(opens_of(files.host(), path), count) << path;
  }
}

}  // namespace
}  // namespace mirzel::testing
