// mirzel-check on a board whose networks point straight at the mailers'
// own logs (binkd's, qico's, ENiGMA's, BinkIT's binkstats.ini): each is
// named, with the commands that give its network a stamp of its own; once
// those have run, the check finds nothing and the run ends normally, and
// the stamps.conf lines it gives stamp the board again.
#include "check/mailer_logs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "check/board_fixture.h"
#include "support/binary_run.h"
#include "support/tool_run.h"

namespace mirzel::testing {
namespace {

TEST(CheckMailerLogs, StampNamesAndShellWords) {
  const std::pair<std::string, std::string> names[] = {{"Harbor Net", "harbor-net.log"},
                                                       {"  fsxNet! ", "fsxnet.log"},
                                                       {"Z\xc3\xbcrich 2", "z-rich-2.log"},
                                                       {"A.B..C", "a-b-c.log"},
                                                       {"...", "network-3.log"},
                                                       {"", "network-3.log"}};
  for (const auto& [name, want] : names) EXPECT_EQ(stamp_name(name, 3), want) << name;
  EXPECT_EQ(shell_word("/var/log/binkd/binkd.log"), "/var/log/binkd/binkd.log");
  EXPECT_EQ(shell_word("my logs/it's.log"), "'my logs/it'\\''s.log'");
  EXPECT_EQ(shell_word(""), "''");
}

// The four records, each with a session that ended well with its node
// after others that count for nothing (a failed call, another node).
const std::map<std::string, std::string> kRecords = {
    {"mailers/binkd.log",
     "+ 30 Dec 02:14:40 [12340] call to 1:2/3@fidonet\n"
     "? 30 Dec 02:14:51 [12340] done (to 1:2/3@fidonet, failed, S/R: 0/0 (0/0 bytes))\n"
     "+ 31 Dec 02:15:07 [12345] done (to 1:2/3@fidonet, OK, S/R: 0/1 (0/1234 bytes))\n"},
    {"mailers/qico.log",
     "02 Jan 27 13:05:01 qico[12340]: started\n"
     "02 Jan 27 13:05:09 binkp[12344]: session with 2:5020/999 failed [timeout]\n"
     "02 Jan 27 13:05:11 binkp[12345]: session with 2:5020/1042 successful [ok]\n"},
    {"mailers/enigma-bbs.log",
     "{\"name\":\"enigma-bbs\",\"level\":30,\"msg\":\"Starting\","
     "\"time\":\"2026-12-30T10:00:00.000Z\",\"v\":0}\n"
     "{\"name\":\"enigma-bbs\",\"level\":30,\"addr\":\"21:1/100@fsxnet\","
     "\"msg\":\"[BinkP/Caller] Session "
     "complete\",\"time\":\"2026-12-31T18:28:06.123Z\",\"v\":0}\n"},
    {"mailers/binkstats.ini",
     "[callout failure: 1:103/705@fidonet]\n"
     "\tlocaltime = Dec 29 2026 01:00:00\n"
     "[callout success: 1:103/705@fidonet]\n"
     "\tlocaltime = Dec 30 2026 13:05:11\n"
     "\thost = vert.synchro.net\n"},
};

// The commands of the check's notes, and the stamps.conf lines they give,
// each under its mailer line.
struct Fixes {
  std::vector<std::string> commands;
  std::map<std::string, std::vector<std::string>> conf;
};

Fixes fixes_in(const std::vector<std::string>& findings) {
  Fixes f;
  for (const std::string& line : findings) {
    const std::size_t note = line.find(": note: give the network a stamp of its own");
    if (note == std::string::npos) continue;
    const std::size_t from = line.find(": ", note + 8) + 2;
    const std::size_t to = line.find("; then, for mirzel-stamp --board, the line \"");
    f.commands.push_back(line.substr(from, to - from));
    const std::size_t conf_line = to + 44;
    const std::size_t under = line.find("\" under \"", conf_line);
    const std::size_t mailer = under + 9;
    f.conf[line.substr(mailer, line.find('"', mailer) - mailer)].push_back(
        line.substr(conf_line, under - conf_line));
  }
  return f;
}

TEST(CheckMailerLogs, EachIsNamedWithTheCommandsThatGiveItsNetworkAStamp) {
  TempDir dir;
  chmod(dir.path().c_str(), 0755);
  mkdir(dir.at("mailers").c_str(), 0755);
  for (const auto& [path, bytes] : kRecords) dir.write(path, bytes);
  dir.write("MIRZEL.CFG", config_bytes("top", "bottom", "I", "netstat.asc", "",
                                       {{"Harbor Net", dir.at("mailers/binkd.log"), "P"},
                                        {"Moscow", "mailers\\qico.log", "R"},
                                        {"fsxNet", "mailers/enigma-bbs.log", "p"},
                                        {"Vertrauen", "mailers/binkstats.ini", "R"}}));
  const CommandResult check = run_command({check_binary(), dir.path()});
  const std::string config = dir.at("MIRZEL.CFG");
  const std::vector<std::string> found = finding_lines(check.out, config);
  ASSERT_EQ(found.size(), 8u) << check.out;
  const std::pair<int, std::string> named[] = {
      {11, "\"" + dir.at("mailers/binkd.log") + "\" is binkd's log"},
      {16, "\"mailers\\qico.log\" is qico's log"},
      {21, "\"mailers/enigma-bbs.log\" is ENiGMA's log of JSON lines"},
      {26, "\"mailers/binkstats.ini\" is BinkIT's binkstats.ini"}};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto& [line, what] = named[i];
    const std::string at = config + ":" + std::to_string(line) + ": ";
    EXPECT_EQ(found[2 * i].rfind(at + "warning: " + what + ", which a run cannot read as meant", 0),
              0u)
        << found[2 * i];
    EXPECT_EQ(found[2 * i + 1].rfind(at + "note: give the network a stamp of its own", 0), 0u)
        << found[2 * i + 1];
  }
  Fixes fixes = fixes_in(found);
  EXPECT_EQ(fixes.commands,
            (std::vector<std::string>{
                "cd " + dir.path() + " && mkdir -p stamps && mirzel-stamp --binkd " +
                    dir.at("mailers/binkd.log") +
                    " --node 1:2/3@fidonet stamps/harbor-net.log && sed -i "
                    "'11s|.*|stamps/harbor-net.log\\r|' MIRZEL.CFG",
                "cd " + dir.path() +
                    " && mkdir -p stamps && mirzel-stamp -k R --qico mailers/qico.log --node "
                    "2:5020/1042 stamps/moscow.log && sed -i '16s|.*|stamps/moscow.log\\r|' "
                    "MIRZEL.CFG",
                "cd " + dir.path() +
                    " && mkdir -p stamps && mirzel-stamp --enigma mailers/enigma-bbs.log --node "
                    "21:1/100@fsxnet stamps/fsxnet.log && sed -i "
                    "'21s|.*|stamps/fsxnet.log\\r|' MIRZEL.CFG",
                "cd " + dir.path() +
                    " && mkdir -p stamps && mirzel-stamp -k R --binkit mailers/binkstats.ini "
                    "--node 1:103/705@fidonet stamps/vertrauen.log && sed -i "
                    "'26s|.*|stamps/vertrauen.log\\r|' MIRZEL.CFG"}));

  // The commands as a sysop runs them: the check then finds nothing, and
  // the run reads every stamp.
  const std::string bin = stamp_binary().substr(0, stamp_binary().rfind('/'));
  CommandOptions shell;
  shell.env = {"PATH=" + bin + ":/usr/bin:/bin"};
  for (const std::string& command : fixes.commands) {
    const CommandResult r = run_command({"sh", "-c", command}, shell);
    EXPECT_EQ(r.status, 0) << command << "\n" << r.err;
  }
  const CommandResult again = run_command({check_binary(), dir.path()});
  EXPECT_EQ(finding_lines(again.out, config), std::vector<std::string>{}) << again.out;
  EXPECT_EQ(again.status, 0) << again.out;
  BinaryOptions o;
  o.dir = dir.path();
  const BinaryResult ran = run_binary(o);
  EXPECT_EQ(ran.status, 0) << ran.out;
  // binkd writes no year: its line is of the latest year that allows it.
  for (const char* time : {"Dec 31 02:15:07 ", "2027-01-02 13:05", "2026-12-30 13:05"}) {
    EXPECT_NE(dir.read("netstat.asc").find(time), std::string::npos) << time;
  }

  // The stamps.conf lines it gives: --board takes them all.
  std::string conf;
  for (const auto& [mailer, lines] : fixes.conf) {
    conf += mailer + "\n";
    for (const std::string& line : lines) conf += line + "\n";
  }
  dir.write("stamps.conf", conf);
  const CommandResult board = run_command({stamp_binary(), "--board", dir.path()});
  EXPECT_EQ(board.status, 0) << conf << board.err;
  EXPECT_EQ(board.err, "");
}

}  // namespace
}  // namespace mirzel::testing
