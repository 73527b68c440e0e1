// A mailer's own log named as a network's log (binkd's, qico's, ENiGMA's
// JSON lines, BinkIT's binkstats.ini): mirzel-check says whose it is, and
// the commands that give the network a stamp of its own, which a run reads
// as meant, with the node of the newest session the log shows.
#ifndef MIRZEL_CHECK_MAILER_LOGS_H_
#define MIRZEL_CHECK_MAILER_LOGS_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/board_files.h"
#include "check/check.h"
#include "stamp/mailer.h"

namespace mirzel {

// The mailer whose record the regular file `path` is, by its first line;
// none for any other file. `in_hand`, when not null, is what the run read
// first of the file: the file is read here only when those bytes do not
// tell.
std::optional<Mailer> mailer_of_log(BoardFiles& files, const std::string& path,
                                    const FileHead* in_hand = nullptr);

// The name of a network's own stamp in stamps/: its name in lower case,
// each run of other bytes than letters and digits one '-' ("Harbor Net"
// is "harbor-net.log"); "network-N.log" for a name with neither.
std::string stamp_name(std::string_view net_name, int network);

// `text` as one word of sh: as it is when it holds only bytes that need
// no quoting, else in single quotes.
std::string shell_word(std::string_view text);

// Adds the findings of this file to `out`.
void add_mailer_log_findings(std::vector<Finding>& out, const CheckResult& result,
                             BoardFiles& files, const CheckOptions& options);

}  // namespace mirzel

#endif  // MIRZEL_CHECK_MAILER_LOGS_H_
