// The message texts of the failure codes.
#ifndef MIRZEL_FAILURE_FAILURE_MESSAGE_H_
#define MIRZEL_FAILURE_FAILURE_MESSAGE_H_

#include <string_view>

#include "state/failure_code.h"

namespace mirzel {

// The message of a code; "Unprintable error" for a code without one.
std::string_view failure_message(FailureCode code);

}  // namespace mirzel

#endif  // MIRZEL_FAILURE_FAILURE_MESSAGE_H_
