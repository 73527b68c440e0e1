// A run's account as text, field by field, so that two accounts compare
// with one assertion and a difference shows where it is.
#ifndef MIRZEL_TESTS_SUPPORT_ACCOUNT_TEXT_H_
#define MIRZEL_TESTS_SUPPORT_ACCOUNT_TEXT_H_

#include <string>

#include "state/run_account.h"

namespace mirzel::testing {

std::string account_text(const RunAccount& account);

}  // namespace mirzel::testing

#endif  // MIRZEL_TESTS_SUPPORT_ACCOUNT_TEXT_H_
