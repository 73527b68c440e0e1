// mirzel-stamp's words for what went wrong, each saying what to fix. They
// quote names and link targets as they are; cli::print_error and
// --board's report spell out every control in them.
#ifndef MIRZEL_STAMP_MESSAGES_H_
#define MIRZEL_STAMP_MESSAGES_H_

#include <span>
#include <string>

#include "stamp/mailer.h"
#include "stamp/posix_record.h"
#include "stamp/replace_file.h"

namespace mirzel {

// Why `log` could not be replaced with a stamp of `size` bytes, for `user`
// (the user this process runs as); for a result that is not replaced().
std::string replace_message(const std::string& log, const ReplaceResult& result, std::size_t size,
                            const std::string& user);

// What a mailer's record is called: "binkd's log".
std::string record_name(Mailer mailer);

// Why the record `files` of `mailer` gave no time, or empty when it gave
// one; `nodes` are the addresses as written on the command line.
std::string record_message(Mailer mailer, std::span<const std::string> files,
                           const RecordRead& read, std::span<const std::string> nodes,
                           const std::string& user);

}  // namespace mirzel

#endif  // MIRZEL_STAMP_MESSAGES_H_
