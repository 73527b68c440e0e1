// What mirzel-check says of the board's stamps.conf, which mirzel-stamp
// --board reads: the lines that break its form, the networks of MIRZEL.CFG
// it leaves out, the logs it names that no network has, and the mailers'
// records that the board's user cannot read or that are not the mailer's.
// A board without stamps.conf gets no word.
#ifndef MIRZEL_CHECK_STAMPS_FINDINGS_H_
#define MIRZEL_CHECK_STAMPS_FINDINGS_H_

#include <vector>

#include "check/board_files.h"
#include "check/check.h"

namespace mirzel {

// Adds them to `out`: those of stamps.conf with its name as their file,
// those of a network on the line of MIRZEL.CFG that names its log.
void add_stamps_findings(std::vector<Finding>& out, const CheckResult& result, BoardFiles& files,
                         const CheckOptions& options);

}  // namespace mirzel

#endif  // MIRZEL_CHECK_STAMPS_FINDINGS_H_
