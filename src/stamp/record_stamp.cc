// A stamp from a mailer's record.
#include "stamp/record_stamp.h"

#include "os/users.h"
#include "stamp/messages.h"
#include "stamp/posix_record.h"
#include "stamp/posix_stamp.h"
#include "stamp/replace_file.h"

namespace mirzel {

// Takes the newest session's time from the record, writes it to the log as a stamp line, and
// starts over when the record's first file no longer has the size it was scanned at. Rounds 0 to 4
// make five passes at most. A failed write ends the loop at once and clears a success from an
// earlier round.
RecordStampDone stamp_from_record(const RecordStamp& r, const Clock& clock) {
  RecordStampDone done;
  for (int round = 0;; ++round) {
    const RecordRead read = read_record(r.mailer, r.record, r.query, clock);
    if (!read.when) {
      // A later round found the record cut short (rotated): what an earlier
      // one wrote stands.
      if (round == 0) {
        done.message =
            record_message(r.mailer, r.record, read, r.node_words, effective_user_name());
      }
      return done;
    }
    const std::string line = stamp_line(r.kind, r.words, *read.when);
    const ReplaceResult result = replace_file(r.log, line);
    if (!result.replaced()) {
      done.stamped = false;
      done.write_failed = true;
      done.message = replace_message(r.log, result, line.size(), effective_user_name());
      return done;
    }
    done.stamped = true;
    // Once a round has written, a later one that finds the log unchanged must not reset this.
    done.changed = done.changed || result.end == ReplaceEnd::kReplaced;
    done.line = line.substr(0, line.size() - 2);
    if (round == 4 || file_size(r.record.front()) == read.newest_size) return done;
  }
}

}  // namespace mirzel
