// Reading stamps.conf.
#include "stamp/stamps_conf.h"

#include <iterator>

#include "host/path_name.h"

namespace mirzel {
namespace {

constexpr std::string_view kMailerWord = "mailer";
constexpr std::string_view kUnsecuredWord = "--unsecured";

// The words are views into `line` and hold only as long as the text behind it; parse_stamps_conf
// copies the log, record and address words it keeps.
std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    std::size_t end = at;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
    // Blanks at the end of a line leave `end` equal to `at`. Without this test they would add an
    // empty word, and the parser calls front() on the first word.
    if (end > at) words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

// "binkd, binkit and qico".
std::string mailer_list() {
  std::string out;
  const std::size_t n = std::size(kMailers);
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) out += i + 1 == n ? " and " : ", ";
    out += mailer_name(kMailers[i]);
  }
  return out;
}

}  // namespace

StampsConf parse_stamps_conf(std::string_view text) {
  StampsConf conf;
  int number = 0;
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    // The last line may lack its LF; when it has one, the rest is empty and no further line is
    // counted.
    text = lf == std::string_view::npos ? std::string_view() : text.substr(lf + 1);
    // Counted before comments and empty lines are skipped, so the number is the line's place in
    // the file.
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::vector<std::string_view> words = words_of(line);
    if (words.empty() || words[0].front() == '#') continue;
    auto problem = [&](std::string why) { conf.problems.push_back({number, std::move(why)}); };

    if (words[0] == kMailerWord) {
      if (words.size() < 3) {
        problem(
            "a mailer line names the mailer and its record, such as: mailer binkd "
            "/var/log/binkd/binkd.log");
        continue;
      }
      const std::optional<Mailer> mailer = mailer_named(words[1]);
      if (!mailer) {
        problem("no mailer is called '" + std::string(words[1]) + "'; mirzel-stamp reads " +
                mailer_list());
        continue;
      }
      StampsMailer m{number, *mailer, {}};
      for (std::size_t i = 2; i < words.size(); ++i) m.record.emplace_back(words[i]);
      conf.mailers.push_back(std::move(m));
      continue;
    }

    StampsNetwork n;
    n.line = number;
    n.log = words[0];
    if (conf.mailers.empty()) {
      problem("no mailer line above it says whose record to read for " + n.log);
      continue;
    }
    // The latest mailer line applies. An index is kept, not a pointer, because the vector's
    // elements may move as it grows.
    n.mailer = static_cast<int>(conf.mailers.size()) - 1;
    // From here on a problem only clears `good` and the reading goes on, so one pass reports each
    // bad word of the line.
    bool good = true;
    for (std::size_t i = 1; i < words.size(); ++i) {
      if (words[i] == kUnsecuredWord) {
        if (conf.mailers.back().mailer != Mailer::kBinkd) {
          problem("--unsecured is for binkd: only binkd's log tells a secured call");
          good = false;
        }
        n.unsecured = true;
        continue;
      }
      const std::optional<FtnAddress> a = parse_ftn_address(words[i]);
      if (!a) {
        problem("'" + std::string(words[i]) +
                "' is not an FTN address: zone:net/node[.point][@domain], such as 1:2/3@fidonet");
        good = false;
        continue;
      }
      n.address_words.emplace_back(words[i]);
      n.addresses.push_back(*a);
    }
    // Skipped when a word was already refused, so a line whose only address is malformed is not
    // also told that it has none.
    if (good && n.addresses.empty()) {
      problem(n.log + " has no address: give its node's, such as: " + n.log + " 1:2/3@fidonet");
      good = false;
    }
    // Only accepted lines are in conf.networks, so a line refused earlier does not make a later
    // one for the same log a duplicate.
    if (const StampsNetwork* before = network_for(conf, n.log)) {
      problem(n.log + " is stamped on line " + std::to_string(before->line) + " already");
      good = false;
    }
    if (good) conf.networks.push_back(std::move(n));
  }
  return conf;
}

// The result points into conf.networks and holds only while that vector is unchanged. A parsed
// conf has at most one match, since the parser refuses a second line for the same log.
const StampsNetwork* network_for(const StampsConf& conf, std::string_view log) {
  const std::string wanted = native_path(log);
  for (const StampsNetwork& n : conf.networks) {
    if (native_path(n.log) == wanted) return &n;
  }
  return nullptr;
}

}  // namespace mirzel
