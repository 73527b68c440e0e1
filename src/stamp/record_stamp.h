// A network's stamp from the newest session in a mailer's record: what
// mirzel-stamp writes for one network given on its command line, and for
// each network of a board's stamps.conf.
#ifndef MIRZEL_STAMP_RECORD_STAMP_H_
#define MIRZEL_STAMP_RECORD_STAMP_H_

#include <string>
#include <vector>

#include "stamp/mailer.h"

namespace mirzel {

struct RecordStamp {
  std::string log;    // the stamp file, in the file system's spelling
  char kind = 'P';    // 'P' or 'R'
  std::string words;  // before the date
  Mailer mailer = Mailer::kBinkd;
  std::vector<std::string> record;      // the mailer's files, newest first
  SessionQuery query;                   // the node's addresses
  std::vector<std::string> node_words;  // the addresses as written, for the words
};

struct RecordStampDone {
  bool stamped = false;       // the log holds the stamp of the newest session
  bool changed = false;       // it was written now, not held already
  std::string line;           // the stamp, without its CR LF
  bool write_failed = false;  // the record gave a time, and the log could not take it
  std::string message;        // without `stamped`: why, and what to fix; a failed write's
                              // names the log first
};

// Reads the record and replaces the log with the stamp of its newest
// session. The mailer may end a session while the record is read and the
// stamp written, and the write that started this can come before that
// line: a record that grew meanwhile is read again (a few times at most).
// A log whose record holds no such session is left as it was.
RecordStampDone stamp_from_record(const RecordStamp& r, const Clock& clock);

}  // namespace mirzel

#endif  // MIRZEL_STAMP_RECORD_STAMP_H_
