// mirzel-stamp: replaces a network's log with one line that a run reads
// as its latest mail run, timed now, at a given time, or by the newest
// session with the network's node that a mailer's record shows.
#include <signal.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bulletin/mail_time.h"
#include "cli/command_line.h"
#include "cli/tool_main.h"
#include "os/users.h"
#include "stamp/board_main.h"
#include "stamp/mailer.h"
#include "stamp/messages.h"
#include "stamp/posix_record.h"
#include "stamp/posix_stamp.h"
#include "stamp/record_stamp.h"
#include "stamp/replace_file.h"
#include "stamp/stamp.h"

namespace {

// The mailers' options are written out here by hand, while stamp_main builds the accepted ones
// from kMailers: a mailer added there needs its line here, and its name in read_request's message
// about --node.
constexpr char kUsage[] =
    "Usage: mirzel-stamp [-k P|R] [--at TIME | --MAILER FILE... --node ADDR...] LOG [WORDS...]\n"
    "       mirzel-stamp --board DIR\n"
    "Replaces LOG with one DOS text line that mirzel reads as the network's latest\n"
    "mail run: WORDS and the time, as the log kind cuts it. Kind P (the default)\n"
    "writes \"Mail run complete Mon Dec 21 02:15:07 2026\", kind R \"Poll ended\n"
    "(2026-12-21 02:15)\"; those are the WORDS when none are given. The time is now,\n"
    "the TIME of --at, or the end of the newest session with the node that ended\n"
    "well in a mailer's record FILE. LOG is replaced whole in one rename, so a run\n"
    "reading it meanwhile sees the old line or the new one; a symbolic link is\n"
    "refused. With --board, every network that the board's stamps.conf names is\n"
    "stamped from its mailer's record, with the kind its record of MIRZEL.CFG gives.\n"
    "\n"
    "  -k P|R            the log kind on the network's line 3 of MIRZEL.CFG\n"
    "      --at TIME     the time the run ended: \"YYYY-MM-DD HH:MM[:SS]\" in local\n"
    "                    time, or @SECONDS since 1970\n"
    "      --binkd FILE  the time from binkd's log FILE, read from its end\n"
    "      --binkit FILE from Synchronet BinkIT's data/binkstats.ini\n"
    "      --enigma FILE from ENiGMA's log of JSON lines (logs/enigma-bbs.log)\n"
    "      --qico FILE   from qico's log\n"
    "                    each again for the record's rotations, newest first\n"
    "      --node ADDR   the node of those sessions, zone:net/node[.point][@domain];\n"
    "                    again for each other address of the node\n"
    "      --unsecured   count a call binkd answered without the node's password\n"
    "                    too (the caller may have given any address)\n"
    "      --board DIR   stamp the networks of the board in DIR, one line each\n"
    "      --help        show this help and exit\n"
    "      --version     show the version and exit\n"
    "\n"
    "Exit status: 0 when LOG holds the stamp, 1 when it could not be written or\n"
    "the record shows no such session (LOG is then left as it was), 2 on a usage\n"
    "error. With --board: 0 when every network holds its stamp, 1 when one does not\n"
    "(or a line of stamps.conf is wrong), 2 when stamps.conf or MIRZEL.CFG cannot\n"
    "be read.\n";

// The option of each mailer's record: kRecord plus its place in kMailers.
constexpr int kRecord = 0x2100;
// These keys are larger than any plain character, so none can equal 'k', and they lie below
// kRecord, so the range test in read_request never takes one for a mailer's option.
constexpr int kNode = 0x2002;
constexpr int kAt = 0x2003;
constexpr int kUnsecured = 0x2004;
constexpr int kBoard = 0x2005;

// What the command line asks for.
struct Request {
  // 'P' holds when -k is not given; read_request puts 0 here for a kind it does not know, and then
  // reports an error.
  char kind = 'P';
  std::optional<mirzel::Mailer> mailer;
  std::vector<std::string> record;  // the mailer's files, newest first
  // Parallel to `nodes`: the same addresses as the user typed them, kept for the messages.
  std::vector<std::string> node_words;
  std::vector<mirzel::FtnAddress> nodes;
  bool unsecured = false;
  // The text of --at is kept beside its parsed form because stamp_main may still have to quote it,
  // when the local clock turns out not to show that time.
  std::optional<std::string> at_word;
  std::optional<mirzel::AtTime> at;
  std::string log;
  std::string words;
};

// The request, or the usage error's message in `error`.
Request read_request(const mirzel::cli::Parsed& parsed, std::string& error) {
  // On an error the request comes back half filled, so the caller must look at `error` before it
  // uses any field.
  Request r;
  for (const mirzel::cli::Given& given : parsed.options) {
    const std::string value = given.value.value_or("");
    if (given.key == 'k') {
      r.kind = mirzel::log_kind_of(value);
      // log_kind_of answers 0 for a value that is no kind, and the message quotes that value.
      if (r.kind == 0) error = "-k takes P or R, not '" + value + "'";
    } else if (given.key >= kRecord && given.key < kRecord + std::ssize(mirzel::kMailers)) {
      // The key's distance from kRecord is the mailer's place in kMailers, as stamp_main laid the
      // options out: 0x2103 - 0x2100 is 3, which is qico.
      const mirzel::Mailer mailer = mirzel::kMailers[given.key - kRecord];
      const std::string option = "--" + std::string(mirzel::mailer_name(mailer));
      if (value.empty()) error = option + " needs the path of " + mirzel::record_name(mailer);
      // The same mailer may be named again, and each time adds a file to `record` in the order
      // given, which is why the user must put the newest first. A second mailer is refused, since
      // one reader goes over all the files.
      if (r.mailer && *r.mailer != mailer) {
        error = "--" + std::string(mirzel::mailer_name(*r.mailer)) + " and " + option +
                " name two mailers' records; a stamp reads one";
      }
      r.mailer = mailer;
      r.record.push_back(value);
    } else if (given.key == kNode) {
      const auto address = mirzel::parse_ftn_address(value);
      if (!address) {
        error = "--node takes zone:net/node[.point][@domain], such as 1:2/3@fidonet, not '" +
                value + "'";
      } else {
        // Address and word are added together and only when the address parses, so the two vectors
        // keep the same length and order.
        r.nodes.push_back(*address);
        r.node_words.push_back(value);
      }
    } else if (given.key == kUnsecured) {
      r.unsecured = true;
    } else if (given.key == kAt) {
      if (r.at_word) error = "--at is given twice";
      r.at_word = value;
      r.at = mirzel::parse_at(value);
      if (!r.at) {
        error =
            "--at takes \"YYYY-MM-DD HH:MM[:SS]\" in local time or @SECONDS, not '" + value + "'";
      }
    }
    // Reading stops at the first option that is wrong, so a later option cannot replace its
    // message; within one option the last check that fails has the word.
    if (!error.empty()) return r;
  }
  const std::string option =
      r.mailer ? "--" + std::string(mirzel::mailer_name(*r.mailer)) : std::string();
  // From here on the options are checked against each other, which has to wait until all are read,
  // as they may come in any order. The last check that fails gives the message: --qico FILE
  // --unsecured without --node is told about --unsecured.
  if (r.mailer && r.nodes.empty()) error = option + " needs --node, the address of the node";
  if (!r.mailer && !r.nodes.empty()) {
    error =
        "--node needs the mailer's record to find it in (--binkd, --binkit, --enigma or --qico)";
  }
  if (r.mailer && r.at_word) error = "--at and " + option + " both give the time; give one of them";
  // An empty optional differs from every mailer, so --unsecured without any record is refused here
  // as well.
  if (r.unsecured && r.mailer != mirzel::Mailer::kBinkd) {
    error = "--unsecured is for --binkd: only binkd's log tells a secured call";
  }
  if (!error.empty()) return r;

  if (parsed.operands.empty()) {
    error = "LOG is missing";
    return r;
  }
  r.log = parsed.operands.front();
  if (r.log.empty()) error = "LOG is empty";
  // The test for an empty LOG comes first because back() on an empty string is undefined.
  if (!r.log.empty() && r.log.back() == '/') {
    error = "LOG '" + r.log + "' ends with a slash; give the path of the stamp file";
  }
  // The default words depend on the kind, so they are chosen only now that -k has been read,
  // wherever it stood. They are used only when LOG stands alone: an empty argument after LOG
  // counts as given and leaves the words empty.
  if (parsed.operands.size() == 1) r.words = mirzel::default_words(r.kind);
  // The words are joined with one space each, as echo does, so Poll ended and "Poll ended" give
  // the same stamp.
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
  // The size of the line goes along because the message about a file-size limit names the bytes
  // the stamp needs.
  mirzel::cli::print_error(
      program, mirzel::replace_message(r.log, result, line.size(), mirzel::effective_user_name()));
  return 1;
}

// The stamp of the newest session in the mailer's record.
int stamp_from_record(const mirzel::cli::Program& program, const Request& r) {
  // The qualified name is the library's function, not a call of this one to itself. `r.mailer`
  // must be set, as it is dereferenced here; stamp_main comes this way only when it is.
  const mirzel::RecordStampDone done = mirzel::stamp_from_record(
      {r.log, r.kind, r.words, *r.mailer, r.record, {r.nodes, r.unsecured}, r.node_words},
      mirzel::local_clock());
  if (done.stamped) return 0;
  mirzel::cli::print_error(program, done.message);
  return 1;
}

constexpr mirzel::cli::Program kProgram{"mirzel-stamp", kUsage};

// The order matters: --board is settled first, then the request is read and its line checked, and
// only then is a time found and LOG touched. Each usage error returns before anything is written.
int stamp_main(int argc, char** argv) {
  const mirzel::cli::Program& program = kProgram;
  // -k has no long name, hence the null pointer; the other options have only long names, and their
  // keys serve read_request to tell them apart.
  std::vector<mirzel::cli::Option> options = {
      {nullptr, 'k', mirzel::cli::Value::kRequired},
      {"node", kNode, mirzel::cli::Value::kRequired},
      {"at", kAt, mirzel::cli::Value::kRequired},
      {"unsecured", kUnsecured},
      {"board", kBoard, mirzel::cli::Value::kRequired},
  };
  for (std::size_t i = 0; i < std::size(mirzel::kMailers); ++i) {
    // The names are literals, each ended by its NUL.
    options.push_back({mirzel::mailer_name(mirzel::kMailers[i]).data(),
                       kRecord + static_cast<int>(i), mirzel::cli::Value::kRequired});
  }
  const mirzel::cli::Parsed parsed = mirzel::cli::parse(program, argc, argv, options);
  // The parser has already settled how the program ends, so there is nothing left to read or
  // stamp.
  if (parsed.exit_status) return *parsed.exit_status;
  // --board has to be caught before read_request, which has no branch for it and would go on to
  // ask for LOG. It must be the only option, so giving it twice is refused too.
  for (const mirzel::cli::Given& given : parsed.options) {
    if (given.key != kBoard) continue;
    if (parsed.options.size() > 1 || !parsed.operands.empty()) {
      return mirzel::cli::usage_error(program,
                                      "--board takes the board directory alone: its stamps.conf "
                                      "says the rest");
    }
    ::signal(SIGXFSZ, SIG_IGN);
    return mirzel::board_main(program, *given.value);
  }
  std::string error;
  const Request r = read_request(parsed, error);
  if (!error.empty()) return mirzel::cli::usage_error(program, error);

  // Every date of a kind has the same length, so the line is checked before
  // any time is known and before anything is read or written.
  const mirzel::LocalTime any_time{2026, 12, 21, 2, 15, 7, 1};
  // The date here is never written. The last two bytes of the line are its DOS line end, cut off
  // so that line_fault judges the text alone.
  const std::string probe = mirzel::stamp_line(r.kind, r.words, any_time);
  if (const std::string fault = mirzel::line_fault(probe.substr(0, probe.size() - 2));
      !fault.empty()) {
    return mirzel::cli::usage_error(program, fault);
  }
  // A file-size limit gives EFBIG, reported, instead of a silent kill that
  // the caller would have to read from a status of 153.
  ::signal(SIGXFSZ, SIG_IGN);

  // Here the time comes out of the mailer's record, so neither --at nor the present time plays a
  // part; read_request has already refused --at beside a record.
  if (r.mailer) return stamp_from_record(program, r);
  mirzel::LocalTime when = mirzel::local_now();
  if (r.at) {
    // A well-formed --at can still name no local time, such as an hour skipped when summer time
    // begins. That is a usage error, found before LOG is touched.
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

}  // namespace

int main(int argc, char** argv) {
  // A stamp is replaced whole in one rename or not at all, so LOG holds
  // its old line or its new one.
  return mirzel::cli::run_tool(kProgram,
                               {"out of memory: the stamp could not start",
                                "out of memory: the stamp could not finish; a stamp is replaced "
                                "whole or not at all"},
                               [&] { return stamp_main(argc, argv); });
}
