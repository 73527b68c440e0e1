// The keep-last-good drop-in, its commands run by hand as the service runs
// them around a real run in a small board: for styles X, I and A and any
// bulletin names, a good run publishes what it wrote into staging/, a
// failed one publishes nothing, and leftovers of a failure are never
// published later. Its commands need nothing outside /usr.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/binary_run.h"
#include "support/tool_run.h"

namespace mirzel::testing {
namespace {

// The commands of the drop-in's lines that start with `key`.
std::vector<std::string> lines_of(const std::string& key) {
  std::ifstream in(std::string(MIRZEL_SOURCE_DIR) + "/packaging/keep-last-good.conf");
  std::vector<std::string> commands;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key, 0) == 0) commands.push_back(line.substr(key.size()));
  }
  return commands;
}

// The drop-in around one run of mirzel in `board`, each line run in a
// shell there: ExecStartPre=, the run, and ExecStartPost= only after a
// run that ended with status 0. The run's status.
int run_service(const TempDir& board) {
  for (const std::string& pre : lines_of("ExecStartPre=")) {
    if (run_command({"sh", "-c", pre}, in_dir(board.path())).status != 0) return -1;
  }
  const CommandResult run = run_command({binary_path()}, in_dir(board.path()));
  if (run.status != 0) return run.status;
  for (const std::string& post : lines_of("ExecStartPost=")) {
    const CommandResult r = run_command({"sh", "-c", post}, in_dir(board.path()));
    if (r.status != 0) {
      ADD_FAILURE() << post << ": " << r.err;
      return -1;
    }
  }
  return 0;
}

// The names in `dir`, sorted.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(KeepLastGood, CommandsNeedNothingButUsr) {
  const std::vector<std::string> pre = lines_of("ExecStartPre="), post = lines_of("ExecStartPost=");
  ASSERT_EQ(pre.size(), 1u);
  ASSERT_EQ(post.size(), 1u);
  for (const std::string& command : {pre[0], post[0]}) {
    std::istringstream words(command);
    for (std::string word; words >> word;) {
      if (word.front() != '/') continue;
      EXPECT_EQ(word.rfind("/usr/", 0), 0u) << word << " in " << command;
      EXPECT_EQ(access(word.c_str(), X_OK), 0) << word << " in " << command;
    }
  }
}

TEST(KeepLastGood, EveryStyleAndNameGoodAndFailedRuns) {
  struct Row {
    std::string style;
    std::vector<std::string> names;  // the bulletins, as published
  };
  const Row rows[] = {
      {"X", {"news.msg"}},
      {"I", {"netstat.asc"}},
      {"A", {"plain.asc", "color.ans"}},
      {"A", {"NETSTAT", "NETSTATG"}},
  };
  for (const Row& row : rows) {
    const std::string name = row.style + " " + row.names.front();
    TempDir board;
    ASSERT_EQ(mkdir(board.at("staging").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(board.at("LOGS").c_str(), 0755), 0);
    board.write("LOGS/NET.LOG", "Mail run complete Mon Dec 21 02:15:07 2026\r\n");
    const std::string second = row.names.size() > 1 ? "staging/" + row.names[1] : "";
    board.write("MIRZEL.CFG", config_bytes("top", "bottom", row.style, "staging/" + row.names[0],
                                           second, {{"Net", "LOGS/NET.LOG", "P"}}));

    ASSERT_EQ(run_service(board), 0) << name;
    EXPECT_EQ(names_in(board.at("staging")), std::vector<std::string>{}) << name;
    std::vector<std::string> good;
    for (const std::string& n : row.names) {
      good.push_back(board.read(n));
      EXPECT_NE(good.back().find("Mon Dec 21 02:15:07 2026"), std::string::npos) << name << n;
    }

    // A failed run: the bulletins in place stay as they were; what it cut
    // short is in staging/.
    board.write("LOGS/NET.LOG", "Mail run complete Tue Dec 22 03:00:00 2026\r\n");
    board.write("MIRZEL.CFG",
                config_bytes("top", "bottom", row.style, "staging/" + row.names[0], second,
                             {{"Net", "LOGS/NET.LOG", "P"}, {"Gone", "LOGS/GONE.LOG", "P"}}));
    EXPECT_EQ(run_service(board), 1) << name;
    for (std::size_t i = 0; i < row.names.size(); ++i) {
      EXPECT_EQ(board.read(row.names[i]), good[i]) << name << ": " << row.names[i];
    }
    EXPECT_FALSE(names_in(board.at("staging")).empty()) << name;

    // The next good run publishes what it wrote, and only that.
    board.write("MIRZEL.CFG", config_bytes("top", "bottom", "I", "staging/other.txt", "",
                                           {{"Net", "LOGS/NET.LOG", "P"}}));
    ASSERT_EQ(run_service(board), 0) << name;
    EXPECT_NE(board.read("other.txt").find("Tue Dec 22 03:00:00 2026"), std::string::npos) << name;
    for (std::size_t i = 0; i < row.names.size(); ++i) {
      EXPECT_EQ(board.read(row.names[i]), good[i]) << name << ": " << row.names[i];
    }
    EXPECT_EQ(names_in(board.at("staging")), std::vector<std::string>{}) << name;
  }
}

}  // namespace
}  // namespace mirzel::testing
