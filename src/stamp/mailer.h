// The mailers whose records mirzel-stamp reads, and the one call that
// finds in a record the newest session with a node that ended well.
#ifndef MIRZEL_STAMP_MAILER_H_
#define MIRZEL_STAMP_MAILER_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "stamp/ftn_address.h"
#include "stamp/log_lines.h"
#include "stamp/stamp.h"

namespace mirzel {

enum class Mailer {
  kBinkd,   // binkd's log
  kBinkit,  // Synchronet BinkIT's data/binkstats.ini
  kEnigma,  // ENiGMA's log of JSON lines
  kQico,    // qico's log
};

inline constexpr Mailer kMailers[] = {Mailer::kBinkd, Mailer::kBinkit, Mailer::kEnigma,
                                      Mailer::kQico};

// "binkd", "binkit", "enigma" or "qico" (a literal): the name of
// mirzel-stamp's option that reads the mailer's record, without its
// dashes.
std::string_view mailer_name(Mailer mailer);

// The mailer of that name, or none.
std::optional<Mailer> mailer_named(std::string_view name);

// What a record's head must hold for looks_like: its first bytes, this
// many or the whole file when it is shorter.
inline constexpr std::size_t kRecordHeadSize = 4096;

// True when `head`, the first bytes of a file, look like the record
// `mailer` writes: its first line (the first that is not empty, for
// binkstats.ini) has the mailer's form. Cheap: nothing else is read.
bool looks_like(Mailer mailer, std::string_view head);

// True when `bytes`, fewer of a file's first bytes than a head, already
// hold the lines looks_like looks at, each with its LF: looks_like says
// the same of them as of the whole head.
bool holds_first_lines(std::string_view bytes);

// The sessions that count.
struct SessionQuery {
  std::vector<FtnAddress> nodes;  // the node's addresses: a session with any of them
  // binkd: count a call binkd answered without the node's password too
  // (the caller may have given any address).
  bool unsecured = false;
};

// The clock the records are read by.
struct Clock {
  LocalTime now;
  // The local time of a moment in seconds since 1970 (UTC), or none.
  std::function<std::optional<LocalTime>(std::int64_t)> local;
};

// The newest session in the first `size` bytes of `mailer`'s record that
// ended well with a node of `query`, in local time; read in blocks of
// kLogBlockSize from the end backwards (binkstats.ini, which is in no
// order of time, whole), holding a few lines at most.
LogScan newest_session(Mailer mailer, std::uint64_t size, const ReadAt& read_at,
                       const SessionQuery& query, const Clock& clock);

}  // namespace mirzel

#endif  // MIRZEL_STAMP_MAILER_H_
