// Sweeps over the whole failure surface on the fake host: one good style A
// run is counted, then every host call it makes is failed in turn with each
// fault that call can meet, and the run is interrupted at every check.
#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "failure/errno_map.h"
#include "failure/failure_message.h"
#include "run/run.h"
#include "support/binary_run.h"
#include "support/fake_host.h"

namespace mirzel::testing::sweep {
namespace {

constexpr char kB1[] = "B1.TXT";
constexpr char kB2[] = "B2.ANS";
constexpr char kCfg[] = "MIRZEL.CFG";
constexpr char kLogP[] = "LOGS/P.LOG";
constexpr char kLogR[] = "R.LOG";
constexpr char kLogQ[] = "Q.LOG";
// What the first bulletin held before the run: since it exists, its open
// compares it with every input first.
constexpr char kOldB1[] = "last night's bulletin\r\n";

// Three networks: kinds P and R and one the program does not know. The top
// text is long enough that each bulletin is written out once while it is
// being built and once at its close; the R log's line lies in its second
// block.
struct Fixture {
  std::string cfg = crlf_lines({"sweep",
                                "",
                                "",
                                std::string(4500, '='),
                                "bottom",
                                "A",
                                kB1,
                                kB2,
                                "---",
                                "Harbor Net",
                                "LOGS\\P.LOG",
                                "P",
                                "",
                                "",  //
                                "Lakeside",
                                kLogR,
                                "r",
                                "",
                                "",  //
                                "Odd Kind",
                                kLogQ,
                                "Q",
                                "",
                                ""});
  std::string log_p = crlf_lines({"", "", "Mail run complete Mon Mar 14 02:15:07 1994", "later"});
  std::string log_r =
      crlf_lines(std::vector<std::string>(300, "")) + crlf_lines({"Poll ended (1994-03-14 02:15)"});
  std::string log_q = crlf_lines({"some other line"});

  std::unique_ptr<FakeHost> host(bool interactive) const {
    auto h = std::make_unique<FakeHost>();
    h->put_file(kCfg, cfg);
    h->put_file(kLogP, log_p);
    h->put_file(kLogR, log_r);
    h->put_file(kLogQ, log_q);
    h->put_file(kB1, kOldB1);
    h->interactive = interactive;
    return h;
  }
};

struct SweepRun {
  std::unique_ptr<FakeHost> host;
  ExitOutcome outcome;
};

SweepRun run(const Fixture& fx, bool interactive, const std::vector<Fault>& faults,
             int interrupt_at, int signal) {
  SweepRun r{fx.host(interactive), {}};
  r.host->faults = faults;
  r.host->interrupt_at_check = interrupt_at;
  r.host->interrupt_signal = signal;
  r.outcome = exit_outcome(run_program(*r.host));
  return r;
}

// The byte offsets just after each line end of a good bulletin, 0 included.
std::set<std::size_t> line_ends(const std::string& bulletin) {
  std::set<std::size_t> ends{0};
  for (std::size_t at = bulletin.find(kCRLF); at != std::string::npos;
       at = bulletin.find(kCRLF, at + 1)) {
    ends.insert(at + 2);
  }
  return ends;
}

struct FaultKind {
  const char* name;
  int error;
  long taken;  // for writes: bytes the disk takes first; -1 none
  // The run stops with a report; which one is the errno map's (its table
  // is failure/errno_map_test.cc).
  bool reported;
  // EINTR, as the host returns it with an interrupt request pending: the
  // run ends with "*Break*" instead of a report.
  bool breaks = false;
};

// What each kind of call can meet, and whether the run must report it.
std::vector<FaultKind> kinds_for(HostOp op, bool output_close) {
  switch (op) {
    case HostOp::kOpenRead:
      return {{"EIO", EIO, -1, true},
              {"EACCES", EACCES, -1, true},
              {"ENOMEDIUM", ENOMEDIUM, -1, true},
              {"EMFILE", EMFILE, -1, true},
              {"EINTR", EINTR, -1, false, true}};
    case HostOp::kRead:
      return {{"EIO", EIO, -1, true},
              {"EACCES", EACCES, -1, true},
              {"ENOMEDIUM", ENOMEDIUM, -1, true},
              {"EINTR", EINTR, -1, false, true}};
    case HostOp::kCreate:
      return {{"EIO", EIO, -1, true},       {"ENOSPC", ENOSPC, -1, true},
              {"EACCES", EACCES, -1, true}, {"ENOMEDIUM", ENOMEDIUM, -1, true},
              {"EMFILE", EMFILE, -1, true}, {"EINTR", EINTR, -1, false, true}};
    case HostOp::kIdentify:
      // An input that cannot be looked at is not the bulletin.
      return {{"EACCES", EACCES, -1, false}, {"ENOENT", ENOENT, -1, false}};
    case HostOp::kIdentifyOpen:
    case HostOp::kTruncate: return {{"EIO", EIO, -1, true}, {"EACCES", EACCES, -1, true}};
    case HostOp::kWrite:
      return {{"EIO", EIO, -1, true},
              {"ENOSPC after 100 bytes", ENOSPC, 100, true},
              {"short write of 7 bytes", 0, 7, true},
              {"EACCES", EACCES, -1, true},
              {"ENOMEDIUM", ENOMEDIUM, -1, true},
              {"EINTR after 100 bytes", EINTR, 100, false, true}};
    case HostOp::kClose:
      // Closing an input file writes nothing, so nothing can fail there.
      if (!output_close) return {{"EIO on an input", EIO, -1, false}};
      return {{"EIO", EIO, -1, true}, {"ENOSPC", ENOSPC, -1, true}};
    case HostOp::kReplace:
    case HostOp::kPlace: return {};  // keep_sweep_test.cc's
    case HostOp::kConsoleWrite:
      // EINTR loses the line; the next check ends the run.
      return {
          {"EPIPE", EPIPE, -1, false}, {"EIO", EIO, -1, false}, {"EINTR", EINTR, -1, false, true}};
  }
  return {};
}

// The operation a failed call is reported as: the look at an open
// bulletin and its cut are part of its create, a close writes it out.
FileOp file_op_of(HostOp op) {
  switch (op) {
    case HostOp::kOpenRead: return FileOp::kOpenRead;
    case HostOp::kRead: return FileOp::kRead;
    case HostOp::kCreate:
    case HostOp::kIdentify:
    case HostOp::kIdentifyOpen:
    case HostOp::kTruncate:
    case HostOp::kReplace:
    case HostOp::kPlace: return FileOp::kCreate;
    case HostOp::kWrite:
    case HostOp::kClose:
    case HostOp::kConsoleWrite: break;
  }
  return FileOp::kWrite;
}

// The message of a reported fault; a short write counts as ENOSPC.
std::string message_of(HostOp op, const FaultKind& kind) {
  return std::string(
      failure_message(failure_for_errno(file_op_of(op), kind.error == 0 ? ENOSPC : kind.error)));
}

const char* op_name(HostOp op) {
  switch (op) {
    case HostOp::kConsoleWrite: return "console write";
    case HostOp::kOpenRead: return "open for reading";
    case HostOp::kCreate: return "create";
    case HostOp::kIdentify: return "identify";
    case HostOp::kIdentifyOpen: return "identify open";
    case HostOp::kTruncate: return "truncate";
    case HostOp::kRead: return "read";
    case HostOp::kWrite: return "write";
    case HostOp::kClose: return "close";
    case HostOp::kReplace: return "replacement";
    case HostOp::kPlace: return "put in place";
  }
  return "?";
}

// Takes the last bytes, as many as the prompt of an interactive console
// has, off `console`; true when they were the prompt.
bool take_prompt(std::string& console) {
  const std::string prompt = prompt_bytes();
  const bool there = ends_with(console, prompt);
  if (console.size() >= prompt.size()) console.resize(console.size() - prompt.size());
  return there;
}

// The checks every ended run must pass, whatever ended it. The files it
// created are the first ones the good run created, in the same order.
::testing::AssertionResult common_checks(const Fixture& fx, const SweepRun& good, const SweepRun& r,
                                         bool interactive, bool expect_prompt) {
  const FakeHost& h = *r.host;
  if (h.open_handles() != 0) {
    return ::testing::AssertionFailure() << h.open_handles() << " file(s) left open";
  }
  if (!h.stray_calls.empty()) {
    return ::testing::AssertionFailure()
           << h.stray_calls.size() << " call(s) on a closed handle, " << h.stray_calls[0].path;
  }
  const std::vector<std::string>& created = good.host->opened_for_writing;
  if (h.opened_for_writing.size() > created.size() ||
      !std::equal(h.opened_for_writing.begin(), h.opened_for_writing.end(), created.begin())) {
    return ::testing::AssertionFailure() << "created files the good run had not created by then";
  }
  if (h.file(kCfg) != fx.cfg || h.file(kLogP) != fx.log_p || h.file(kLogR) != fx.log_r ||
      h.file(kLogQ) != fx.log_q) {
    return ::testing::AssertionFailure() << "an input file changed";
  }
  if (h.arms != 1 || h.restores != 1) {
    return ::testing::AssertionFailure() << "arm " << h.arms << " restore " << h.restores;
  }
  const int prompts = expect_prompt && interactive ? 1 : 0;
  if (h.key_waits != prompts || static_cast<int>(occurrences(h.console, kPromptLine)) != prompts) {
    return ::testing::AssertionFailure() << "key waits " << h.key_waits << ", expected " << prompts;
  }
  return ::testing::AssertionSuccess();
}

bool same_call(const HostCall& a, const HostCall& b) {
  return a.op == b.op && a.path == b.path && a.size == b.size;
}

// How many calls of `r`, from the first, are the good run's calls.
std::size_t calls_in_common(const SweepRun& good, const SweepRun& r) {
  const std::vector<HostCall>& g = good.host->calls;
  const std::vector<HostCall>& c = r.host->calls;
  std::size_t n = 0;
  while (n < g.size() && n < c.size() && same_call(g[n], c[n])) ++n;
  return n;
}

// The run made the good run's first `same` calls and, after them, only what
// the end of a run makes: console writes, the write-out of a buffer, closes.
::testing::AssertionResult stopped_after(const SweepRun& good, const SweepRun& r,
                                         std::size_t same) {
  const std::vector<HostCall>& c = r.host->calls;
  if (calls_in_common(good, r) < same) {
    return ::testing::AssertionFailure() << "the calls before the stop differ from the good run's";
  }
  for (std::size_t i = same; i < c.size(); ++i) {
    if (c[i].op != HostOp::kConsoleWrite && c[i].op != HostOp::kWrite &&
        c[i].op != HostOp::kClose) {
      return ::testing::AssertionFailure() << "call " << i + 1 << " (" << op_name(c[i].op) << " "
                                           << c[i].path << ") after the run had to stop";
    }
  }
  return ::testing::AssertionSuccess();
}

// Each bulletin is missing or a prefix of the good one, cut at a line end
// unless `own_cut` names it: then it holds exactly `own_length` bytes.
::testing::AssertionResult bulletins_are_prefixes(const SweepRun& good, const SweepRun& r,
                                                  const std::string& own_cut,
                                                  std::size_t own_length) {
  for (const char* path : {kB1, kB2}) {
    if (!r.host->has_file(path)) continue;
    const std::string& full = good.host->file(path);
    const std::string& got = r.host->file(path);
    if (path == std::string(kB1) && got == kOldB1) continue;  // never opened
    if (got.size() > full.size() || full.compare(0, got.size(), got) != 0) {
      return ::testing::AssertionFailure() << path << " is not a prefix of the good bulletin";
    }
    if (path == own_cut) {
      if (got.size() != own_length) {
        return ::testing::AssertionFailure()
               << path << " holds " << got.size() << " bytes, the disk took " << own_length;
      }
    } else if (line_ends(full).count(got.size()) == 0) {
      return ::testing::AssertionFailure() << path << " is cut inside a line at " << got.size();
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(FaultSweep, EveryCallFaultAndEveryInterruptEndsTheRunCleanly) {
  const Fixture fx;
  const SweepRun good = run(fx, false, {}, 0, SIGINT);
  ASSERT_EQ(good.outcome.status, 0) << good.host->console;
  ASSERT_EQ(good.outcome.signal, 0);
  ASSERT_EQ(occurrences(good.host->console, kReportWords), 0u) << good.host->console;
  ASSERT_EQ(occurrences(good.host->file(kB1), kCRLF), 5u + 3u * 3u);
  ASSERT_EQ(occurrences(good.host->file(kB2), kCRLF), 5u + 3u * 3u);
  ASSERT_GE(good.host->count(HostOp::kWrite), 4u) << "each bulletin must be written twice";
  ASSERT_GE(good.host->count(HostOp::kRead), 12u);
  // B1 exists, so its open looks at what it opened, then at the
  // configuration and the three logs, and only then cuts it; B2 is made
  // new, so nothing needs a look.
  ASSERT_EQ(good.host->count(HostOp::kIdentifyOpen), 1u);
  ASSERT_EQ(good.host->count(HostOp::kIdentify), 4u);
  ASSERT_EQ(good.host->count(HostOp::kTruncate), 1u);
  const std::vector<HostCall>& calls = good.host->calls;
  const int checks = good.host->checks;
  ASSERT_GT(checks, 50);
  EXPECT_TRUE(common_checks(fx, good, good, false, false));
  // On an interactive console a run that ends normally asks for no key.
  const SweepRun good_interactive = run(fx, true, {}, 0, SIGINT);
  EXPECT_EQ(good_interactive.outcome.status, 0);
  EXPECT_EQ(good_interactive.outcome.signal, 0);
  EXPECT_EQ(good_interactive.host->console, good.host->console);
  EXPECT_TRUE(common_checks(fx, good, good_interactive, true, false));

  int points = 0, runs = 0;
  std::map<HostOp, int> nth;
  std::size_t console_before = 0;            // console bytes written before call k
  std::map<std::string, std::size_t> taken;  // bytes each bulletin took before call k
  for (std::size_t k = 0; k < calls.size(); ++k) {
    const HostCall& call = calls[k];
    const int n = ++nth[call.op];
    const bool output = call.path == kB1 || call.path == kB2;
    for (const FaultKind& kind : kinds_for(call.op, output)) {
      ++points;
      for (const bool interactive : {false, true}) {
        ++runs;
        const Fault fault{call.op, n, "", kind.error, kind.taken};
        const SweepRun r = run(fx, interactive, {fault}, 0, SIGINT);
        const std::string label = "call " + std::to_string(k + 1) + " (" + op_name(call.op) + " #" +
                                  std::to_string(n) + " " + call.path + ") " + kind.name +
                                  (interactive ? ", interactive" : "");
        const std::string& console = r.host->console;
        std::size_t own_length = 0;
        if (call.op == HostOp::kWrite) {
          own_length = taken[call.path] + static_cast<std::size_t>(std::max(0L, kind.taken));
        } else if (call.op == HostOp::kClose && output) {
          own_length = taken[call.path];
        }
        if (kind.breaks) {
          // The console is the good run's up to the interrupted call (less
          // that call's bytes when it was a console write), then "*Break*".
          std::string expected = good.host->console.substr(0, console_before) + kBreakWord;
          if (interactive) expected += prompt_bytes();
          EXPECT_EQ(console, expected) << label;
          EXPECT_EQ(r.outcome.status, 0) << label;
          EXPECT_EQ(r.outcome.signal, SIGINT) << label;
          EXPECT_TRUE(common_checks(fx, good, r, interactive, true)) << label;
          EXPECT_TRUE(stopped_after(good, r, k + 1)) << label;
          EXPECT_TRUE(bulletins_are_prefixes(good, r, call.op == HostOp::kWrite ? call.path : "",
                                             own_length))
              << label;
          continue;
        }
        if (!kind.reported) {
          // A lost console write, or a close of an input: the run is the
          // good one, less the bytes of the lost write.
          std::string expected = good.host->console;
          if (call.op == HostOp::kConsoleWrite) expected.erase(console_before, call.size);
          EXPECT_EQ(console, expected) << label;
          EXPECT_EQ(r.outcome.status, 0) << label;
          EXPECT_EQ(r.outcome.signal, 0) << label;
          EXPECT_EQ(r.host->file(kB1), good.host->file(kB1)) << label;
          EXPECT_EQ(r.host->file(kB2), good.host->file(kB2)) << label;
          EXPECT_TRUE(common_checks(fx, good, r, interactive, false)) << label;
          continue;
        }
        // The console is the good run's up to the failing call, then the
        // one report, then the prompt on an interactive console.
        const std::string head = good.host->console.substr(0, console_before);
        std::string tail = console.substr(std::min(console.size(), console_before));
        if (interactive) {
          EXPECT_TRUE(take_prompt(tail)) << label << ": no prompt at the end";
        }
        const std::string expected_head =
            std::string(kCRLF) + message_of(call.op, kind) + kReportWords;
        EXPECT_EQ(console.substr(0, console_before), head) << label;
        EXPECT_EQ(tail.size(), expected_head.size() + 9 + 2) << label << ": " << tail;
        EXPECT_EQ(tail.substr(0, expected_head.size()), expected_head) << label;
        if (tail.size() == expected_head.size() + 11) {
          EXPECT_TRUE(is_location(tail.substr(expected_head.size(), 9))) << label << ": " << tail;
          EXPECT_EQ(tail.substr(tail.size() - 2), kCRLF) << label;
        }
        EXPECT_EQ(r.outcome.status, 1) << label;
        EXPECT_EQ(r.outcome.signal, 0) << label;
        EXPECT_TRUE(common_checks(fx, good, r, interactive, true)) << label;
        EXPECT_TRUE(stopped_after(good, r, k + 1)) << label;
        EXPECT_TRUE(bulletins_are_prefixes(good, r, output ? call.path : "", own_length)) << label;
      }
    }
    if (call.op == HostOp::kConsoleWrite) console_before += call.size;
    if (call.op == HostOp::kWrite) taken[call.path] += call.size;
  }

  // Interrupts: at every check, by each of the three signals in turn.
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};
  std::map<std::string, std::string> previous;
  std::string previous_console;
  for (int k = 1; k <= checks; ++k) {
    ++points;
    const int sig = signals[k % 3];
    for (const bool interactive : {false, true}) {
      ++runs;
      const SweepRun r = run(fx, interactive, {}, k, sig);
      const std::string label =
          "interrupt at check " + std::to_string(k) + (interactive ? ", interactive" : "");
      std::string console = r.host->console;
      if (interactive) {
        EXPECT_TRUE(take_prompt(console)) << label << ": no prompt at the end";
      }
      EXPECT_EQ(occurrences(console, kBreakWord), 1u) << label;
      EXPECT_EQ(occurrences(console, kReportWords), 0u) << label;
      const std::size_t cut = console.size() - std::min(console.size(), sizeof kBreakWord - 1);
      EXPECT_EQ(console.substr(cut), kBreakWord) << label << ": not the last output";
      EXPECT_EQ(good.host->console.compare(0, cut, console, 0, cut), 0) << label;
      EXPECT_EQ(r.outcome.status, 0) << label;
      EXPECT_EQ(r.outcome.signal, sig) << label;
      EXPECT_TRUE(common_checks(fx, good, r, interactive, true)) << label;
      EXPECT_TRUE(stopped_after(good, r, calls_in_common(good, r))) << label;
      EXPECT_TRUE(bulletins_are_prefixes(good, r, "", 0)) << label;
      EXPECT_EQ(r.host->discards, 1) << label << ": typed-ahead keys not dropped once";
      // The first check comes before anything at all, the screen clear too.
      if (k == 1) {
        EXPECT_EQ(r.host->clears, 0) << label;
      }
      if (interactive) continue;
      // Each later check shows at least what an earlier one did.
      EXPECT_EQ(console.compare(0, previous_console.size(), previous_console), 0) << label;
      previous_console = console.substr(0, cut);
      // One step writes at most one line: from one check to the next a
      // bulletin grows by nothing or by exactly one line.
      for (const char* path : {kB1, kB2}) {
        std::string now = r.host->has_file(path) ? r.host->file(path) : "";
        if (now == kOldB1) now.clear();  // not opened yet
        const std::string& before = previous[path];
        EXPECT_EQ(now.compare(0, before.size(), before), 0) << label << ": " << path << " shrank";
        if (now.size() > before.size()) {
          const std::string added = now.substr(before.size());
          EXPECT_EQ(occurrences(added, kCRLF), 1u) << label << ": " << path;
          EXPECT_EQ(added.substr(added.size() - 2), kCRLF) << label << ": " << path;
        }
        previous[path] = now;
      }
    }
  }
  // Interrupted at its last check the run has written everything.
  EXPECT_EQ(previous[kB1], good.host->file(kB1));
  EXPECT_EQ(previous[kB2], good.host->file(kB2));

  std::cout << "fault sweep: " << calls.size() << " host calls, " << checks << " checks, " << points
            << " fault points, " << runs << " runs\n";
}

}  // namespace
}  // namespace mirzel::testing::sweep
