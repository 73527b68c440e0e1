// Each mailer's name, the look of its record, and its reader.
#include "stamp/mailer.h"

#include "stamp/binkd_log.h"
#include "stamp/binkit_stats.h"
#include "stamp/enigma_log.h"
#include "stamp/qico_log.h"

namespace mirzel {
namespace {

// The first line of `head`, or as much of it as `head` holds.
std::string_view first_line(std::string_view head) { return head.substr(0, head.find('\n')); }

// Where the first line that holds more than white space starts, or npos.
std::size_t first_text_line(std::string_view head) {
  // `start` moves to just past each LF, so blank lines are stepped over whole and the offset
  // returned is that of the line's first byte, indent included: "\r\n  [a]" gives 2, not 4.
  std::size_t start = 0;
  for (std::size_t i = 0; i < head.size(); ++i) {
    const char c = head[i];
    if (c == '\n') {
      start = i + 1;
    } else if (c != ' ' && c != '\t' && c != '\r') {
      return start;
    }
  }
  // Nothing but white space, or no bytes at all. Callers must test for this before they cut `head`
  // there, since substr throws on a position past the end.
  return std::string_view::npos;
}

}  // namespace

std::string_view mailer_name(Mailer mailer) {
  switch (mailer) {
    case Mailer::kBinkd: return "binkd";
    case Mailer::kBinkit: return "binkit";
    case Mailer::kEnigma: return "enigma";
    case Mailer::kQico: return "qico";
  }
  return {};
}

// The match is exact, in lower case and without dashes.
std::optional<Mailer> mailer_named(std::string_view name) {
  for (const Mailer m : kMailers) {
    if (mailer_name(m) == name) return m;
  }
  return std::nullopt;
}

bool looks_like(Mailer mailer, std::string_view head) {
  switch (mailer) {
    case Mailer::kBinkd: return is_binkd_line(first_line(head));
    case Mailer::kBinkit: {
      const std::size_t start = first_text_line(head);
      return start != std::string_view::npos && is_binkit_section(first_line(head.substr(start)));
    }
    case Mailer::kEnigma: return is_enigma_line(first_line(head));
    case Mailer::kQico: return is_qico_line(first_line(head));
  }
  return false;
}

bool holds_first_lines(std::string_view bytes) {
  // Both lines that looks_like may read must be complete. "\n[a]" has its first line but not the
  // end of its first text line, so it gives false; "\n[a]\n" gives true.
  const std::size_t start = first_text_line(bytes);
  return bytes.find('\n') != std::string_view::npos && start != std::string_view::npos &&
         bytes.find('\n', start) != std::string_view::npos;
}

LogScan newest_session(Mailer mailer, std::uint64_t size, const ReadAt& read_at,
                       const SessionQuery& query, const Clock& clock) {
  // The readers differ in what they need of the clock: binkd and qico take only the present time,
  // BinkIT none, and ENiGMA the whole Clock with its conversion from UTC seconds.
  switch (mailer) {
    case Mailer::kBinkd: return newest_binkd_session(size, read_at, query, clock.now);
    case Mailer::kBinkit: return newest_binkit_session(size, read_at, query);
    case Mailer::kEnigma: return newest_enigma_session(size, read_at, query, clock);
    case Mailer::kQico: return newest_qico_session(size, read_at, query, clock.now);
  }
  return {};
}

}  // namespace mirzel
