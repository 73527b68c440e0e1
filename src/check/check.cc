// Checking a board directory: a whole run through CheckHost tells in its
// account what it meets and leaves; the plan and the errors are read from
// that account, the warnings and notes from the board's files.
#include "check/check.h"

#include <algorithm>
#include <map>
#include <new>
#include <optional>
#include <set>
#include <tuple>

#include "bulletin/frames.h"
#include "check/board_reading.h"
#include "check/explain.h"
#include "check/findings.h"
#include "check/mailer_logs.h"
#include "check/stamps_findings.h"
#include "check/texts.h"
#include "check/watch.h"
#include "input/config.h"
#include "input/config_layout.h"
#include "run/run.h"
#include "state/memory_reserve.h"

namespace mirzel {
namespace {

bool out_of_memory(const RunAccount& a) {
  if (a.setup_failure == FailureCode::kOutOfMemory) return true;
  return std::any_of(a.failures.begin(), a.failures.end(),
                     [](const FailureAccount& f) { return f.code == FailureCode::kOutOfMemory; });
}

// Whether a run played by `host` gave an account of itself, not of the
// check's own want of memory. A run gives back the memory reserve it shares
// with the check when it ends; the check takes it again at once.
void take_back_reserve(const CheckHost& host, const RunAccount& account) {
  if (!hold_memory_reserve() || host.out_of_memory() || out_of_memory(account)) {
    release_reserve_and_throw(std::bad_alloc());
  }
}

BulletinMode mode_of(const CheckOptions& options) {
  return options.keep_last_good ? BulletinMode::kKeepLastGood : BulletinMode::kInPlace;
}

RunAccount play(BoardFiles& files, const RunLimits& limits, BulletinMode mode) {
  CheckHost host(files, limits);
  RunAccount account = run_program(host, mode);
  take_back_reserve(host, account);
  return account;
}

bool write_limit_met(const RunAccount& a) {
  return std::any_of(a.failures.begin(), a.failures.end(), [](const FailureAccount& f) {
    return f.role == FileRole::kBulletin && f.op == FileOp::kWrite &&
           (f.error == 0 || f.error == EFBIG || f.error == ENOSPC);
  });
}

RunEnd end_of(const RunAccount& a, const RunWait& wait) {
  if (wait.kind != WaitKind::kNone) return RunEnd::kWaits;
  switch (a.end) {
    case EndKind::kNormal: return RunEnd::kNormal;
    case EndKind::kInvalidStyle: return RunEnd::kInvalidStyle;
    case EndKind::kFailure:
    case EndKind::kInterrupt: break;
  }
  return RunEnd::kFailure;
}

std::string line_at(const std::vector<std::string>& lines, int n) {
  return n >= 1 && static_cast<std::size_t>(n) <= lines.size() ? lines[n - 1] : std::string();
}

// How far pass `p` got with network `k`.
NetworkRead read_in(const PassAccount& p, int k, bool last_pass, RunEnd end, std::string& line,
                    std::string& time_text) {
  if (static_cast<std::size_t>(k) < p.networks.size()) {
    line = p.networks[k].echoed_line;
    time_text = p.networks[k].time_text;
    return NetworkRead::kRead;
  }
  if (last_pass && end != RunEnd::kNormal && p.net_index == k) {
    return end == RunEnd::kWaits ? NetworkRead::kWaits : NetworkRead::kStops;
  }
  return NetworkRead::kNotReached;
}

// mirzel --keep-last-good: a run that does not end normally leaves every
// bulletin as it is; what is there now is what callers go on seeing.
void keep_as_they_are(CheckResult& r, BoardFiles& files) {
  for (BulletinPlan& b : r.bulletins) {
    b.stays = true;
    const CreateLook look = files.look_create(b.path);
    b.stays_missing = look.error != 0 || !look.exists;
    b.stays_bytes = b.stays_missing ? 0 : look.size;
  }
}

void build_plan(CheckResult& r, CheckHost& host, BoardFiles& files) {
  const RunAccount& a = r.account;
  r.loaded = a.config_loaded;
  if (!r.loaded) return;
  r.style_letter = line_at(r.config_lines, kStyleLetterLine);
  const std::optional<Style> style = style_of(r.style_letter);
  if (style) {
    const std::size_t count = *style == Style::kA ? 2 : 1;
    for (std::size_t i = 0; i < count; ++i) {
      BulletinPlan b;
      b.line = kBulletinPath1Line + static_cast<int>(i);
      b.path = line_at(r.config_lines, b.line);
      if (i < a.passes.size()) {
        const PassAccount& p = a.passes[i];
        const bool last = i + 1 == a.passes.size();
        b.begun = true;
        b.fate = p.fate;
        b.bytes = p.bytes;
        b.complete = !last || r.end == RunEnd::kNormal;
        b.waits = last && r.end == RunEnd::kWaits;
        if (b.complete) {
          if (const std::string* bytes = host.written(p.bulletin_path)) {
            b.rows = screen_rows(*bytes);
          }
        }
      }
      r.bulletins.push_back(std::move(b));
    }
  }
  std::map<std::string, std::optional<Mailer>> mailers;  // by log path
  for (int k = 0; k < a.networks; ++k) {
    NetworkPlan n;
    n.name = line_at(r.config_lines, line_of(k, RecordField::kNetName));
    n.log_path = line_at(r.config_lines, line_of(k, RecordField::kLogPath));
    n.log_kind = line_at(r.config_lines, line_of(k, RecordField::kLogKind));
    // Each log looked at once, however many networks name it.
    const auto [mailer, first] = mailers.try_emplace(n.log_path);
    if (first) mailer->second = mailer_of_log(files, n.log_path, host.head_read(n.log_path));
    n.mailer = mailer->second;
    if (style && !a.passes.empty()) {
      n.read = read_in(a.passes[0], k, a.passes.size() == 1, r.end, n.line, n.time_text);
    }
    if (style && a.passes.size() > 1) {
      n.second_read = read_in(a.passes[1], k, true, r.end, n.second_line, n.second_time_text);
      n.second_differs =
          n.second_read != n.read || n.second_line != n.line || n.second_time_text != n.time_text;
    }
    r.networks.push_back(std::move(n));
  }
}

}  // namespace

int CheckResult::status() const {
  for (const Finding& f : findings) {
    if (f.severity != Severity::kNote) return 1;
  }
  return 0;
}

CheckResult check_board(BoardFiles& files, const CheckOptions& options) {
  CheckResult r;
  CheckHost host(files, options.limits);
  r.account = run_program(host, mode_of(options));
  take_back_reserve(host, r.account);
  r.wait = host.wait();
  r.end = end_of(r.account, r.wait);
  // MIRZEL.CFG as the run read it, unless the run waits at it: that wait
  // is what there is to tell.
  if (r.wait.kind == WaitKind::kNone || r.account.config_loaded) {
    r.config_lines = r.account.config_lines;
  }
  // What each bulletin would hold were no limit met, for the words.
  std::vector<std::uint64_t> full_bytes;
  if (write_limit_met(r.account)) {
    RunLimits unlimited = options.limits;
    unlimited.write_limits = false;
    for (const PassAccount& p : play(files, unlimited, mode_of(options)).passes)
      full_bytes.push_back(p.bytes);
  }
  build_plan(r, host, files);
  if (options.keep_last_good && r.end != RunEnd::kNormal) keep_as_they_are(r, files);

  const RunFacts facts{files, options, r.config_lines, r.account, host.limit_met(), full_bytes};
  std::vector<Finding> list;
  std::set<int> error_lines;
  auto error = [&](Finding f) {
    error_lines.insert(f.line);
    list.push_back(std::move(f));
  };
  if (r.account.setup_failure) error(explain_setup(*r.account.setup_failure, facts));
  for (const FailureAccount& f : r.account.failures) error(explain_failure(f, facts));
  if (r.end == RunEnd::kInvalidStyle) {
    error({kStyleLetterLine, Severity::kError,
           std::string(kInvalidStyleText) + ": " + visible(r.account.invalid_style) +
               " is not X, I or A alone"});
  }
  if (r.end == RunEnd::kWaits) error(explain_wait(r.wait, facts));
  if (options.root_unasked) {
    list.push_back({0, Severity::kNote,
                    "checked as root, whom no owner or mode refuses: a run as another user may "
                    "be refused where this check was not; check as that user with --user NAME"});
  }
  add_text_findings(list, r, files, options, error_lines);
  add_watch_findings(list, r, files, options);
  add_stamps_findings(list, r, files, options);
  add_mailer_log_findings(list, r, files, options);
  // MIRZEL.CFG's first, by line; then each other file's.
  std::stable_sort(list.begin(), list.end(), [](const Finding& a, const Finding& b) {
    return std::tie(a.file, a.line) < std::tie(b.file, b.line);
  });
  r.findings = std::move(list);
  return r;
}

}  // namespace mirzel
