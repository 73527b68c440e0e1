// Each mailer's name, the look of its record, and its reader.
#include "stamp/mailer.h"

#include "stamp/binkd_log.h"

namespace mirzel {
namespace {

// The first line of `head`, or as much of it as `head` holds.
std::string_view first_line(std::string_view head) { return head.substr(0, head.find('\n')); }

}  // namespace

std::string_view mailer_name(Mailer mailer) {
  switch (mailer) {
    case Mailer::kBinkd: return "binkd";
  }
  return {};
}

std::optional<Mailer> mailer_named(std::string_view name) {
  for (const Mailer m : kMailers) {
    if (mailer_name(m) == name) return m;
  }
  return std::nullopt;
}

bool looks_like(Mailer mailer, std::string_view head) {
  switch (mailer) {
    case Mailer::kBinkd: return is_binkd_line(first_line(head));
  }
  return false;
}

LogScan newest_session(Mailer mailer, std::uint64_t size, const ReadAt& read_at,
                       const SessionQuery& query, const Clock& clock) {
  switch (mailer) {
    case Mailer::kBinkd: return newest_binkd_session(size, read_at, query, clock.now);
  }
  return {};
}

}  // namespace mirzel
