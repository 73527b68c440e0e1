// A mailer's record read in the tests: the query for some addresses, and
// a ReadAt over bytes in memory.
#ifndef MIRZEL_TESTS_STAMP_READING_H_
#define MIRZEL_TESTS_STAMP_READING_H_

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "stamp/mailer.h"

namespace mirzel::testing {

// The sessions with any of `addresses` ("1:2/3@fidonet"; each must parse).
inline SessionQuery query_of(const std::vector<std::string>& addresses) {
  SessionQuery query;
  for (const std::string& a : addresses) query.nodes.push_back(*parse_ftn_address(a));
  return query;
}

// A ReadAt over `log`, which must outlive it, that gives at most `most`
// bytes a call.
inline ReadAt memory(const std::string& log, std::size_t most = SIZE_MAX) {
  return [&log, most](std::uint64_t offset, std::span<char> into) -> std::int64_t {
    if (offset >= log.size()) return 0;
    const std::size_t n = std::min({into.size(), log.size() - offset, most});
    std::memcpy(into.data(), log.data() + offset, n);
    return static_cast<std::int64_t>(n);
  };
}

}  // namespace mirzel::testing

#endif  // MIRZEL_TESTS_STAMP_READING_H_
