// mirzel-stamp: replaces a network's log with one line that a run reads
// as its latest mail run, timed now, at a given time, or by the newest
// session binkd's log shows with the network's node.
#include <signal.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "stamp/mailer.h"
#include "stamp/messages.h"
#include "stamp/posix_record.h"
#include "stamp/posix_stamp.h"
#include "stamp/replace_file.h"
#include "stamp/stamp.h"

namespace {

constexpr char kUsage[] =
    "Usage: mirzel-stamp [-k P|R] [--at TIME | --binkd FILE --node ADDR...] LOG [WORDS...]\n"
    "Replaces LOG with one DOS text line that mirzel reads as the network's latest\n"
    "mail run: WORDS and the time, as the log kind cuts it. Kind P (the default)\n"
    "writes \"Mail run complete Mon Dec 21 02:15:07 2026\", kind R \"Poll ended\n"
    "(2026-12-21 02:15)\"; those are the WORDS when none are given. The time is now,\n"
    "the TIME of --at, or the end of the newest session with the node that binkd's\n"
    "log FILE shows ended OK. LOG is replaced whole in one rename, so a run reading\n"
    "it meanwhile sees the old line or the new one; a symbolic link is refused.\n"
    "\n"
    "  -k P|R           the log kind on the network's line 3 of MIRZEL.CFG\n"
    "      --at TIME    the time the run ended: \"YYYY-MM-DD HH:MM[:SS]\" in local time,\n"
    "                   or @SECONDS since 1970\n"
    "      --binkd FILE the time from binkd's log FILE, read from its end; again for\n"
    "                   each of its rotations, newest first\n"
    "      --node ADDR  the node of those sessions, zone:net/node[.point][@domain];\n"
    "                   again for each other address of the node\n"
    "      --help       show this help and exit\n"
    "      --version    show the version and exit\n"
    "\n"
    "Exit status: 0 when LOG holds the stamp, 1 when it could not be written or\n"
    "binkd's log shows no such session (LOG is then left as it was), 2 on a usage\n"
    "error.\n";

constexpr int kBinkd = 0x2001;
constexpr int kNode = 0x2002;
constexpr int kAt = 0x2003;

// 'P' or 'R' for a kind word, either case; 0 for anything else.
char kind_of(std::string_view word) {
  if (word == "P" || word == "p") return 'P';
  if (word == "R" || word == "r") return 'R';
  return 0;
}

// What the command line asks for.
struct Request {
  char kind = 'P';
  std::optional<mirzel::Mailer> mailer;
  std::vector<std::string> record;  // the mailer's files, newest first
  std::vector<std::string> node_words;
  std::vector<mirzel::FtnAddress> nodes;
  std::optional<std::string> at_word;
  std::optional<mirzel::AtTime> at;
  std::string log;
  std::string words;
};

// The request, or the usage error's message in `error`.
Request read_request(const mirzel::cli::Parsed& parsed, std::string& error) {
  Request r;
  for (const mirzel::cli::Given& given : parsed.options) {
    const std::string& value = *given.value;
    if (given.key == 'k') {
      r.kind = kind_of(value);
      if (r.kind == 0) error = "-k takes P or R, not '" + value + "'";
    } else if (given.key == kBinkd) {
      if (value.empty()) error = "--binkd needs the path of binkd's log";
      r.mailer = mirzel::Mailer::kBinkd;
      r.record.push_back(value);
    } else if (given.key == kNode) {
      const auto address = mirzel::parse_ftn_address(value);
      if (!address) {
        error = "--node takes zone:net/node[.point][@domain], such as 1:2/3@fidonet, not '" +
                value + "'";
      } else {
        r.nodes.push_back(*address);
        r.node_words.push_back(value);
      }
    } else if (given.key == kAt) {
      if (r.at_word) error = "--at is given twice";
      r.at_word = value;
      r.at = mirzel::parse_at(value);
      if (!r.at) {
        error =
            "--at takes \"YYYY-MM-DD HH:MM[:SS]\" in local time or @SECONDS, not '" + value + "'";
      }
    }
    if (!error.empty()) return r;
  }
  if (r.mailer && r.nodes.empty()) error = "--binkd needs --node, the address of the node";
  if (!r.mailer && !r.nodes.empty()) error = "--node needs --binkd, the log to find it in";
  if (r.mailer && r.at_word) error = "--at and --binkd both give the time; give one of them";
  if (!error.empty()) return r;

  if (parsed.operands.empty()) {
    error = "LOG is missing";
    return r;
  }
  r.log = parsed.operands.front();
  if (r.log.empty()) error = "LOG is empty";
  if (!r.log.empty() && r.log.back() == '/') {
    error = "LOG '" + r.log + "' ends with a slash; give the path of the stamp file";
  }
  if (parsed.operands.size() == 1) r.words = mirzel::default_words(r.kind);
  for (std::size_t i = 1; i < parsed.operands.size(); ++i) {
    if (i > 1) r.words += ' ';
    r.words += parsed.operands[i];
  }
  return r;
}

// Replaces LOG with the stamp of `when`; the exit status.
int write_stamp(const mirzel::cli::Program& program, const Request& r,
                const mirzel::LocalTime& when) {
  const std::string line = mirzel::stamp_line(r.kind, r.words, when);
  const mirzel::ReplaceResult result = mirzel::replace_file(r.log, line);
  if (result.replaced()) return 0;
  mirzel::cli::print_error(
      program, mirzel::replace_message(r.log, result, line.size(), mirzel::user_name()));
  return 1;
}

// The stamp of the newest session in the mailer's record. The mailer may
// end a session while the record is read and the stamp written, and the
// change that starts this can come before that line: a record that grew
// meanwhile is read again.
int stamp_from_record(const mirzel::cli::Program& program, const Request& r) {
  const mirzel::SessionQuery query{r.nodes};
  for (int round = 0;; ++round) {
    const mirzel::RecordRead read =
        mirzel::read_record(*r.mailer, r.record, query, mirzel::local_clock());
    if (!read.when) {
      // A later round found the record cut short (rotated): what an earlier
      // one wrote stands.
      if (round > 0) return 0;
      mirzel::cli::print_error(program, mirzel::record_message(*r.mailer, r.record, read,
                                                               r.node_words, mirzel::user_name()));
      return 1;
    }
    if (const int status = write_stamp(program, r, *read.when); status != 0) return status;
    if (round == 4 || mirzel::file_size(r.record.front()) == read.newest_size) return 0;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const mirzel::cli::Program program{"mirzel-stamp", kUsage};
  const mirzel::cli::Option options[] = {
      {nullptr, 'k', mirzel::cli::Value::kRequired},
      {"binkd", kBinkd, mirzel::cli::Value::kRequired},
      {"node", kNode, mirzel::cli::Value::kRequired},
      {"at", kAt, mirzel::cli::Value::kRequired},
  };
  const mirzel::cli::Parsed parsed = mirzel::cli::parse(program, argc, argv, options);
  if (parsed.exit_status) return *parsed.exit_status;
  std::string error;
  const Request r = read_request(parsed, error);
  if (!error.empty()) return mirzel::cli::usage_error(program, error);

  // Every date of a kind has the same length, so the line is checked before
  // any time is known and before anything is read or written.
  const mirzel::LocalTime any_time{2026, 12, 21, 2, 15, 7, 1};
  const std::string probe = mirzel::stamp_line(r.kind, r.words, any_time);
  if (const std::string fault = mirzel::line_fault(probe.substr(0, probe.size() - 2));
      !fault.empty()) {
    return mirzel::cli::usage_error(program, fault);
  }
  // A file-size limit gives EFBIG, reported, instead of a silent kill that
  // the caller would have to read from a status of 153.
  ::signal(SIGXFSZ, SIG_IGN);

  if (r.mailer) return stamp_from_record(program, r);
  mirzel::LocalTime when = mirzel::local_now();
  if (r.at) {
    const std::optional<mirzel::LocalTime> t = mirzel::local_time_of(*r.at);
    if (!t) {
      return mirzel::cli::usage_error(program, "--at '" + *r.at_word +
                                                   "' is no time the local clock shows (a "
                                                   "change of the clock skips it, or its year "
                                                   "is not 1000 to 9999)");
    }
    when = *t;
  }
  return write_stamp(program, r, when);
}
