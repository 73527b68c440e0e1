// The run's account, kept as the run tells it.
#include "state/run_context.h"

#include <new>
#include <string>

#include "state/memory_reserve.h"

namespace mirzel {

void RunContext::config_loaded(std::int16_t networks) {
  account_.config_loaded = true;
  account_.networks = networks;
}

// The new entry is the one pass() returns until the next call, so this must come before
// pass_style, bulletin_opened, network_read and the like: back() of an empty vector is undefined.
void RunContext::pass_begins(std::string_view bulletin_path) {
  PassAccount& p = account_.passes.emplace_back();
  p.bulletin_path.assign(bulletin_path);
}

void RunContext::network_read(std::string_view echoed_line, std::string_view time_text) {
  pass().networks.push_back({std::string(echoed_line), std::string(time_text)});
}

void RunContext::failed(FailureCode code, const FailureSite& site) noexcept {
  // Set before anything that allocates, so the end reason stands even when copying the path or
  // growing the list throws. That failure is then not listed, and a reader must allow for kFailure
  // without an entry for it.
  account_.end = EndKind::kFailure;
  try {
    FailureAccount f;
    f.code = code;
    f.step = step_;
    f.role = site.role;
    f.op = site.op;
    f.path.assign(site.path);
    f.error = site.error;
    f.path_check = site.path_check;
    f.input = site.input;
    f.network = site.network;
    f.config_line = site.config_line;
    account_.failures.push_back(std::move(f));
  } catch (const std::bad_alloc&) {
  }
}

void RunContext::interrupted(int signal) {
  account_.end = EndKind::kInterrupt;
  account_.signal = signal;
}

void RunContext::invalid_style(std::string_view letter) {
  account_.end = EndKind::kInvalidStyle;
  account_.invalid_style.assign(letter);
}

// Interrupt derives from RunStop, so a handler for RunStop catches it too; one for Interrupt has
// to come first.
void RunContext::leave_on_interrupt(int signal) {
  // Leaving the run throws; the reserve makes room for the exception.
  release_reserve_and_throw(Interrupt{{}, signal});
}

}  // namespace mirzel
