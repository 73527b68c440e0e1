// stamps.conf, in a board directory: where mirzel-stamp --board finds the
// mail runs of each network. A mailer line names a mailer and its record
// (the file it writes, then its rotations, newest first), and holds for the
// network lines after it; a network line names the network's log, as its
// line of MIRZEL.CFG does, and the addresses of its node:
//
//   mailer binkd /var/log/binkd/binkd.log /var/log/binkd/binkd.log.1
//   stamps/harbor.log    1:2/3@fidonet
//   stamps/lakeside.log  21:1/100@fsxnet 1:2/3.7@fidonet
//
// A network line of binkd may also hold --unsecured, as mirzel-stamp's
// option of that name says.
// Words are split at SPACE and TAB; a line whose first word begins with '#'
// is a comment, and empty lines are passed over. Lines end with LF or CR LF.
#ifndef MIRZEL_STAMP_STAMPS_CONF_H_
#define MIRZEL_STAMP_STAMPS_CONF_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "stamp/ftn_address.h"
#include "stamp/mailer.h"

namespace mirzel {

inline constexpr char kStampsConfName[] = "stamps.conf";

// The most of stamps.conf that is read; a longer file is refused.
inline constexpr std::size_t kLongestStampsConf = 1 << 20;

struct StampsMailer {
  int line = 0;  // from 1
  Mailer mailer = Mailer::kBinkd;
  std::vector<std::string> record;  // newest first
};

struct StampsNetwork {
  int line = 0;
  std::string log;                         // as written
  std::vector<std::string> address_words;  // as written, each an address
  std::vector<FtnAddress> addresses;
  bool unsecured = false;  // "--unsecured" among the words: binkd's unsecured calls count
  int mailer = -1;         // the index of its mailer line
};

// A line that says something the file's form does not allow, and why.
struct StampsProblem {
  int line = 0;
  std::string text;
};

struct StampsConf {
  std::vector<StampsMailer> mailers;
  std::vector<StampsNetwork> networks;  // those of lines without a problem
  std::vector<StampsProblem> problems;  // by line
};

// The file `text` holds.
StampsConf parse_stamps_conf(std::string_view text);

// The network line for `log`, a log path of MIRZEL.CFG: a backslash names
// the same file as a slash, as in a run; null when there is none.
const StampsNetwork* network_for(const StampsConf& conf, std::string_view log);

}  // namespace mirzel

#endif  // MIRZEL_STAMP_STAMPS_CONF_H_
