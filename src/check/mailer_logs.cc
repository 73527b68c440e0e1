// Mailers' own logs as networks' logs.
#include "check/mailer_logs.h"

#include "bulletin/frames.h"
#include "check/board_reading.h"
#include "check/texts.h"
#include "host/path_name.h"
#include "input/config_layout.h"
#include "stamp/ftn_address.h"
#include "stamp/mailer.h"
#include "stamp/posix_record.h"
#include "stamp/posix_stamp.h"

namespace mirzel {
namespace {

// The nodes a record names at most that are tried for its newest session.
constexpr std::size_t kMostNodes = 8;
// The bytes of a record looked at for them.
constexpr std::size_t kNodesHead = 64 * 1024;

// Two jobs hang on this set: addresses_in splits text at the bytes outside it, and shell_word
// leaves words made of it (and '+' and ',') unquoted. A byte added here for the sake of addresses
// also goes into shell commands without quotes.
bool is_address_byte(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ':' ||
         c == '/' || c == '.' || c == '@' || c == '-' || c == '_';
}

// The words of `text` that spell an FTN address, each once, in order:
// whatever the form of a mailer's lines, the nodes of its sessions are
// among them.
std::vector<std::string> addresses_in(std::string_view text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  // At most kMostNodes different addresses are gathered, the first ones in the text, because
  // newest_node has the record read again for each of them.
  while (at < text.size() && out.size() < kMostNodes) {
    while (at < text.size() && !is_address_byte(text[at])) ++at;
    std::size_t end = at;
    while (end < text.size() && is_address_byte(text[end])) ++end;
    std::string_view word = text.substr(at, end - at);
    // The position moves on before the word is judged, so a word that is dropped below is not met
    // again.
    at = end;
    while (!word.empty() && (word.back() == '.' || word.back() == ':')) word.remove_suffix(1);
    // Ends of punctuation are gone by now, so "1:234/5:" is tried as "1:234/5". A time such as
    // "12:30:01" is also made of address bytes, and only the parser tells such words apart.
    if (!parse_ftn_address(word)) continue;
    bool seen = false;
    // Words are compared by spelling, not as parsed addresses, so two spellings of one node would
    // take two places.
    for (const std::string& w : out) seen = seen || w == word;
    if (!seen) out.emplace_back(word);
  }
  return out;
}

// The node of the newest session in `record` that ended well, as the
// mailer's own reader finds it; empty when there is none.
std::string newest_node(Mailer mailer, const std::string& record, std::string_view head) {
  const std::vector<std::string> files{record};
  // One clock serves every node, so the times compared below are all worked out the same way.
  const Clock clock = local_clock();
  std::string best;
  std::int64_t best_at = 0;
  for (const std::string& word : addresses_in(head)) {
    SessionQuery query;
    // addresses_in keeps only words that parse, so the optional holds a value here.
    query.nodes.push_back(*parse_ftn_address(word));
    const RecordRead read = read_record(mailer, files, query, clock);
    if (!read.when) continue;
    const std::int64_t at = clock_seconds(*read.when);
    // The first time found is taken whatever its value, as an empty `best` marks that none was
    // found yet. On a tie the node named earlier in the head stays.
    if (best.empty() || at > best_at) {
      best = word;
      best_at = at;
    }
  }
  return best;
}

// What the record is, and why a run cannot read it as a network's log.
std::string record_words(Mailer mailer) {
  constexpr char kAppends[] =
      " appends its newest entry last, with LF line ends, and a run reads the first line of a "
      "DOS text file";
  switch (mailer) {
    case Mailer::kBinkd:
      return std::string("binkd's log, which a run cannot read as meant: binkd") + kAppends;
    case Mailer::kBinkit:
      return "BinkIT's binkstats.ini, which a run cannot read as meant: it holds a section for "
             "each node, rewritten after each run of BinkIT, and no line a run reads as a time";
    case Mailer::kEnigma:
      return std::string("ENiGMA's log of JSON lines, which a run cannot read as meant: ENiGMA") +
             kAppends;
    case Mailer::kQico:
      return std::string("qico's log, which a run cannot read as meant: qico") + kAppends;
  }
  return {};
}

// The mailer whose record `head` begins, or none.
std::optional<Mailer> mailer_of_head(std::string_view head) {
  // The first mailer in the order of kMailers that accepts the head wins.
  for (const Mailer m : kMailers) {
    // The head is cut to kRecordHeadSize, so longer bytes already in hand are judged by the same
    // stretch as a fresh read.
    if (looks_like(m, head.substr(0, kRecordHeadSize))) return m;
  }
  return std::nullopt;
}

// The first bytes of the regular file `path`; empty for anything else.
std::string head_of(BoardFiles& files, const std::string& path, std::size_t max) {
  // The kind is looked up before anything is read, so a FIFO or a device is never read from here.
  const ReadLook look = files.look_read(path);
  if (look.error != 0 || look.kind != FileKind::kRegular) return {};
  return first_bytes(files, path, max);
}

// Adds two findings for a network whose log is a mailer's record: a warning of what the file is,
// and a note with a ready command that makes a stamp and points the configuration at it. `k`
// counts from 0 and picks the configuration line that both findings and the sed command name.
void look_at(std::vector<Finding>& out, int k, const NetworkPlan& net, BoardFiles& files,
             const CheckOptions& o) {
  const std::optional<Mailer> found = net.mailer;
  if (!found) return;
  const std::string head = head_of(files, net.log_path, kNodesHead);
  const int line = line_of(k, RecordField::kLogPath);
  const std::string record = native_path(net.log_path);
  const std::string name(mailer_name(*found));
  out.push_back({line, Severity::kWarning, visible(net.log_path) + " is " + record_words(*found)});

  // Networks are counted from 1 in the name stamp_name falls back on, hence k + 1.
  const std::string stamp = "stamps/" + stamp_name(net.name, k + 1);
  const std::string node = newest_node(*found, record, head);
  const std::string kind = upper_ascii(net.log_kind) == "R" ? "-k R " : "";
  // The command uses stamps/ and MIRZEL.CFG relative to the board, so it enters the checked
  // directory first; with none given, the current one is already the board.
  const std::string cd = o.directory.empty() ? "" : "cd " + shell_word(o.directory) + " && ";
  const std::string shown_node = node.empty() ? "ADDRESS" : node;
  const std::string command = cd + "mkdir -p stamps && mirzel-stamp " + kind + "--" + name + " " +
                              shell_word(record) + " --node " + shown_node + " " + stamp +
                              " && sed -i '" + std::to_string(line) + "s|.*|" + stamp +
                              "\\r|' MIRZEL.CFG";
  out.push_back(
      {line, Severity::kNote,
       (node.empty() ? "once " + visible(net.log_path) +
                           " shows a session that ended well (it shows none yet), give the "
                           "network a stamp of its own with its node's ADDRESS: "
                     : "give the network a stamp of its own, from the newest session there, "
                       "with " +
                           node + ": ") +
           command + "; then, for mirzel-stamp --board, the line \"" + stamp + " " + shown_node +
           "\" under \"mailer " + name + " " + record + "\" in stamps.conf"});
}

}  // namespace

std::optional<Mailer> mailer_of_log(BoardFiles& files, const std::string& path,
                                    const FileHead* in_hand) {
  // Bytes in hand decide when they are the whole file, fill kRecordHeadSize or hold the first
  // lines. Anything shorter could miss a record just for being cut off, so the head is then read
  // from the file.
  if (in_hand != nullptr && (in_hand->whole || in_hand->bytes.size() >= kRecordHeadSize ||
                             holds_first_lines(in_hand->bytes))) {
    return mailer_of_head(in_hand->bytes);
  }
  return mailer_of_head(head_of(files, path, kRecordHeadSize));
}

std::string stamp_name(std::string_view net_name, int network) {
  std::string out;
  bool dash = false;
  for (const char c : net_name) {
    const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if ((lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9')) {
      // A dash is written only when a letter or digit follows and something stands before it, so "
      // Harbor -- Net!" gives "harbor-net" with no dash at either end.
      if (dash && !out.empty()) out += '-';
      out += lower;
      dash = false;
    } else {
      dash = true;
    }
  }
  // A name such as "***" leaves nothing, and as the second network becomes "network-2.log".
  if (out.empty()) out = "network-" + std::to_string(network);
  return out + ".log";
}

std::string shell_word(std::string_view text) {
  // Empty text counts as not plain and comes out as '', which sh still takes as a word.
  bool plain = !text.empty();
  for (const char c : text) plain = plain && (is_address_byte(c) || c == '+' || c == ',');
  if (plain) return std::string(text);
  std::string out = "'";
  // Nothing can be escaped inside single quotes, so each quote closes them, adds an escaped one
  // and opens them again: it's becomes 'it'\''s'.
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

void add_mailer_log_findings(std::vector<Finding>& out, const CheckResult& r, BoardFiles& files,
                             const CheckOptions& o) {
  if (!r.loaded) return;
  for (std::size_t k = 0; k < r.networks.size(); ++k) {
    look_at(out, static_cast<int>(k), r.networks[k], files, o);
  }
}

}  // namespace mirzel
