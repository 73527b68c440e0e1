// In-process tests of a routine that may stop the run: the failure it
// stopped with, and failure codes printed by their messages.
#ifndef MIRZEL_TESTS_SUPPORT_FAILURE_STOP_H_
#define MIRZEL_TESTS_SUPPORT_FAILURE_STOP_H_

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

#include "failure/failure_message.h"
#include "failure/run_end.h"
#include "state/run_context.h"

namespace mirzel {

// Failures print as their messages in assertion output.
inline void PrintTo(FailureCode code, std::ostream* os) { *os << failure_message(code); }

namespace testing {

// Runs `fn` and gives the failure it stopped the run with, or nothing when
// it returned. A stop for any reason other than a failure fails the test.
template <typename Fn>
std::optional<FailureCode> stop_of(RunContext& ctx, Fn fn) {
  try {
    fn();
  } catch (const RunStop&) {
    EXPECT_EQ(ctx.account().end, EndKind::kFailure);
    if (ctx.account().failure() == nullptr) return FailureCode{};
    return ctx.account().failure()->code;
  }
  return std::nullopt;
}

}  // namespace testing
}  // namespace mirzel

#endif  // MIRZEL_TESTS_SUPPORT_FAILURE_STOP_H_
