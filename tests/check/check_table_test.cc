// mirzel-check on real board directories: for each small fixture, the exact
// findings and status; every file and its mtime left as it was; and a real
// run in a copy of the directory meets the error named, or ends normally.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "support/binary_run.h"
#include "support/tool_run.h"

namespace mirzel::testing {
namespace {

constexpr char kLogP[] = "Mail run complete Mon Dec 21 02:15:07 2026\r\n";
constexpr char kLogR[] = "Poll ended (2026-12-21 02:31)\r\n";

// The board every fixture starts from: style A, two networks, all good.
struct BoardFiles {
  std::vector<std::string> header = {
      "MIRZEL.CFG for a test", "", "", "Welcome", "Bye", "A", "netstat.asc", "netstat.ans", "---"};
  std::vector<NetRecord> nets = {{"Harbor Net", "LOGS\\P.LOG", "P"},
                                 {"Lakeside Mail", "R.LOG", "R"}};
  std::string tail;  // bytes after the last record
  bool lf_only = false;
  std::map<std::string, std::string> files = {{"LOGS/P.LOG", kLogP}, {"R.LOG", kLogR}};

  std::string config() const {
    const char* end = lf_only ? "\n" : "\r\n";
    std::string out;
    for (const std::string& line : header) out += line + end;
    for (const NetRecord& net : nets) {
      out += net.name + end + net.log_path + end + net.kind + end + "free" + end + end;
    }
    return out + tail;
  }
};

struct Case {
  std::string name;
  std::function<void(BoardFiles&)> change;
  std::vector<std::string> findings;
  int status;
  // Run as an unprivileged user, for whom the mode bits count.
  bool unprivileged = false;
  // Arrangements a BoardFiles cannot hold, made in the directory once written.
  std::function<void(const TempDir&)> arrange = nullptr;
};

std::vector<Case> cases() {
  using B = BoardFiles;
  return {
      {"clean", [](B&) {}, {}, 0},
      {"missing_config",
       [](B& b) { b.header.clear(), b.nets.clear(); },
       {"MIRZEL.CFG: error: File not found: there is no file MIRZEL.CFG here (upper case, "
        "exactly)"},
       1,
       false,
       [](const TempDir& d) { unlink(d.at("MIRZEL.CFG").c_str()); }},
      {"config_is_a_directory",
       [](B&) {},
       {"MIRZEL.CFG: error: Path/File access error: MIRZEL.CFG is a directory"},
       1,
       false,
       [](const TempDir& d) {
         unlink(d.at("MIRZEL.CFG").c_str());
         mkdir(d.at("MIRZEL.CFG").c_str(), 0755);
       }},
      {"config_unreadable",
       [](B&) {},
       {"MIRZEL.CFG: error: Path/File access error: MIRZEL.CFG cannot be read (owner, mode)"},
       1,
       true,
       [](const TempDir& d) { chmod(d.at("MIRZEL.CFG").c_str(), 0); }},
      {"config_with_lf_line_ends",
       [](B& b) { b.lf_only = true; },
       {"MIRZEL.CFG:1: error: Input past end of file: the file ends after line 1; nine header "
        "lines come first",
        "MIRZEL.CFG:1: warning: the line holds 19 LF bytes, and a LF alone ends no line here (a "
        "Linux editor's line ends); convert the file: unix2dos MIRZEL.CFG, or: sed -i "
        "'s/\\r*$/\\r/' MIRZEL.CFG"},
       1},
      {"fewer_than_nine_lines",
       [](B& b) { b.header.resize(5), b.nets.clear(); },
       {"MIRZEL.CFG:5: error: Input past end of file: the file ends after line 5; nine header "
        "lines come first"},
       1},
      {"record_cut_short",
       [](B& b) { b.tail = "Tidewater\r\nT.LOG\r\n"; },
       {"MIRZEL.CFG:20: error: Input past end of file: the file ends inside the record that "
        "begins here, after 2 of its five lines"},
       1},
      {"empty_line_after_the_last_record",
       [](B& b) { b.tail = "\r\n"; },
       {"MIRZEL.CFG:20: error: Input past end of file: an empty line after the last record begins "
        "a record of its own"},
       1},
      {"twelfth_record",
       [](B& b) {
         b.nets.assign(12, {"Net", "R.LOG", "R"});
       },
       {"MIRZEL.CFG:65: error: Subscript out of range: a twelfth network record begins here; "
        "eleven at most"},
       1},
      {"line_over_32767_bytes",
       [](B& b) { b.header[3] = std::string(40000, 'x'); },
       {"MIRZEL.CFG:4: error: Out of string space: the line is longer than 32,767 bytes"},
       1},
      {"style_letter_with_a_space",
       [](B& b) { b.header[5] = "X "; },
       {"MIRZEL.CFG:6: error: Invalid entry in line 6 of MIRZEL.CFG: \"X \" is not X, I or A alone",
        "MIRZEL.CFG:6: note: the style letter has a SPACE after it"},
       1},
      {"style_letter_with_a_tab",
       [](B& b) { b.header[5] = "\tA"; },
       {"MIRZEL.CFG:6: error: Invalid entry in line 6 of MIRZEL.CFG: \"\\x09A\" is not X, I or A "
        "alone",
        "MIRZEL.CFG:6: note: the style letter has a TAB before it"},
       1},
      {"name_of_78_bytes",
       [](B& b) { b.nets[1].name = std::string(78, 'N'); },
       {"MIRZEL.CFG:15: error: Illegal function call: the name is 78 bytes; at most 77 can be "
        "centred"},
       1},
      {"bulletin_name_with_two_dots",
       [](B& b) { b.header[6] = "NETSTAT.OLD.TXT"; },
       {"MIRZEL.CFG:7: error: Bad file name: \"NETSTAT.OLD.TXT\" breaks the name rules: the name "
        "\"NETSTAT.OLD.TXT\" holds more than one dot"},
       1},
      {"log_path_with_a_star",
       [](B& b) { b.nets[0].log_path = "LOGS\\P*.LOG"; },
       {"MIRZEL.CFG:11: error: Bad file name: \"LOGS\\P*.LOG\" breaks the name rules: it holds "
        "'*'"},
       1},
      {"log_path_with_a_drive",
       [](B& b) { b.nets[0].log_path = "C:\\LOGS\\P.LOG"; },
       {"MIRZEL.CFG:11: error: Path not found: \"C:\\LOGS\\P.LOG\" starts with a drive letter; "
        "there are none here"},
       1},
      {"second_path_empty",
       [](B& b) { b.header[7] = ""; },
       {"MIRZEL.CFG:8: error: Bad file name or number: the path is empty"},
       1},
      {"log_missing",
       [](B& b) { b.files.erase("R.LOG"); },
       {"MIRZEL.CFG:16: error: File not found: there is no file \"R.LOG\""},
       1},
      {"log_directory_missing",
       [](B& b) { b.nets[1].log_path = "NOPE/R.LOG"; },
       {"MIRZEL.CFG:16: error: Path not found: a directory on the way to \"NOPE/R.LOG\" does not "
        "exist"},
       1},
      {"log_unreadable",
       [](B&) {},
       {"MIRZEL.CFG:16: error: Path/File access error: \"R.LOG\" cannot be read (owner, mode)"},
       1,
       true,
       [](const TempDir& d) { chmod(d.at("R.LOG").c_str(), 0); }},
      {"log_is_a_device",
       [](B& b) { b.nets[1].log_path = "/dev/null"; },
       {"MIRZEL.CFG:16: error: Path/File access error: \"/dev/null\" is a device"},
       1},
      {"log_is_a_directory",
       [](B& b) { b.nets[1].log_path = "LOGS"; },
       {"MIRZEL.CFG:16: error: Path/File access error: \"LOGS\" is a directory"},
       1},
      {"log_without_a_non_empty_line",
       [](B& b) { b.files["R.LOG"] = "\r\n\r\n"; },
       {"MIRZEL.CFG:16: error: Input past end of file: \"R.LOG\" holds no non-empty line"},
       1},
      {"bulletin_directory_missing",
       [](B& b) { b.header[6] = "OUT/netstat.asc"; },
       {"MIRZEL.CFG:7: error: Path not found: the directory of \"OUT/netstat.asc\" does not "
        "exist"},
       1},
      {"bulletin_directory_not_writable",
       [](B& b) { b.header[6] = "BUL/netstat.asc"; },
       {"MIRZEL.CFG:7: error: Path/File access error: \"BUL/netstat.asc\" cannot be created or "
        "replaced here (owner, mode)"},
       1,
       true,
       [](const TempDir& d) { mkdir(d.at("BUL").c_str(), 0555); }},
      {"bulletin_names_a_log",
       [](B& b) { b.header[7] = "R.LOG"; },
       {"MIRZEL.CFG:8: error: Path/File access error: \"R.LOG\" is the log of line 16; a run "
        "never writes over its inputs"},
       1},
      {"bulletin_names_a_log_through_a_link",
       [](B& b) { b.header[6] = "LINK.TXT"; },
       {"MIRZEL.CFG:7: error: Path/File access error: \"LINK.TXT\" is the log of line 11; a run "
        "never writes over its inputs"},
       1,
       false,
       [](const TempDir& d) { ASSERT_EQ(symlink("LOGS/P.LOG", d.at("LINK.TXT").c_str()), 0); }},
      {"log_with_lf_line_ends",
       [](B& b) { b.files["R.LOG"] = "first 01:00\nPoll ended (2026-12-21 02:31)\n"; },
       {"MIRZEL.CFG:16: warning: \"R.LOG\" ends its lines with LF alone: a run reads it as one "
        "line and cuts the time from the end of the whole file"},
       1},
      {"kind_with_a_space",
       [](B& b) { b.nets[0].kind = "P "; },
       {"MIRZEL.CFG:12: warning: the kind \"P \" has a SPACE after it, so it is neither P nor R: "
        "the time line of this network stays empty"},
       1},
      {"kind_neither_p_nor_r",
       [](B& b) { b.nets[1].kind = "Q"; },
       {"MIRZEL.CFG:17: warning: the kind \"Q\" is neither P nor R: the time line of this network "
        "stays empty"},
       1},
      {"path_with_a_trailing_space",
       [](B& b) { b.header[6] = "netstat.asc "; },
       {"MIRZEL.CFG:7: warning: the path \"netstat.asc \" has a SPACE after it, which a run keeps "
        "as part of the file name"},
       1},
      {"log_path_with_a_trailing_space",
       [](B& b) { b.nets[1].log_path = "R.LOG "; },
       {"MIRZEL.CFG:16: error: File not found: there is no file \"R.LOG \"",
        "MIRZEL.CFG:16: note: the log path \"R.LOG \" has a SPACE after it, which a run keeps as "
        "part of the file name"},
       1},
      {"name_in_utf8",
       [](B& b) { b.nets[0].name = "Z\xc3\xbcrich Net"; },
       {"MIRZEL.CFG:10: warning: the text is UTF-8, and callers' code page 437 shows each of its "
        "accented letters as two or more characters; convert the file: iconv -f UTF-8 -t CP437 "
        "MIRZEL.CFG >MIRZEL.NEW"},
       1},
      {"style_a_to_one_file",
       [](B& b) { b.header[6] = "netstat.ans"; },
       {"MIRZEL.CFG:8: warning: both bulletins of style A go to one file, \"netstat.ans\": the "
        "ANSI one replaces the plain one"},
       1},
      {"time_without_a_digit",
       [](B& b) { b.files["LOGS/P.LOG"] = "Mail run complete\r\n"; },
       {"MIRZEL.CFG:11: warning: the time text \"Mail run complete\" cut from \"LOGS\\P.LOG\" "
        "holds no digit"},
       1},
      {"log_of_several_lines",
       [](B& b) { b.files["R.LOG"] = std::string(kLogR) + kLogR; },
       {"MIRZEL.CFG:16: note: \"R.LOG\" has more than one non-empty line and a run reads only the "
        "first; a mailer that appends its newest entry last shows its oldest run here (see "
        "mirzel-stamp)"},
       0},
  };
}

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every entry below `dir`: its kind, size, mtime and bytes.
std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> out;
  std::function<void(const std::string&)> walk = [&](const std::string& rel) {
    DIR* d = opendir((dir + rel).c_str());
    if (d == nullptr) return;
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      const std::string path = rel + "/" + name;
      struct stat st {};
      lstat((dir + path).c_str(), &st);
      std::string entry = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
                          std::to_string(st.st_mtim.tv_sec) + "." +
                          std::to_string(st.st_mtim.tv_nsec);
      if (S_ISREG(st.st_mode)) {
        chmod((dir + path).c_str(), st.st_mode | 0400);
        entry += " " + read_bytes(dir + path);
        chmod((dir + path).c_str(), st.st_mode);
      }
      out[path] = entry;
      if (S_ISDIR(st.st_mode)) walk(path);
    }
    closedir(d);
  };
  walk("");
  return out;
}

std::vector<std::string> finding_lines(const std::string& out, const std::string& config) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < out.size()) {
    const std::size_t end = out.find('\n', start);
    const std::string line = out.substr(start, end - start);
    if (line.rfind(config + ":", 0) == 0) lines.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// The command prefix that runs a program as an unprivileged user; empty
// when this test already is one.
std::vector<std::string> unprivileged_prefix() {
  if (geteuid() != 0) return {};
  return {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
}

void write_board(const TempDir& dir, const BoardFiles& board) {
  chmod(dir.path().c_str(), 0777);
  mkdir(dir.at("LOGS").c_str(), 0755);
  dir.write("MIRZEL.CFG", board.config());
  for (const auto& [path, bytes] : board.files) dir.write(path, bytes);
}

// What mirzel prints when it meets `message`: its report, or the invalid
// style line.
std::string run_text(const std::string& message) {
  return message.rfind("Invalid entry", 0) == 0 ? message : "\r\n" + message + " in line";
}

class CheckTable : public ::testing::TestWithParam<Case> {};

TEST_P(CheckTable, FindingsStatusAndTheRun) {
  const Case& c = GetParam();
  if (c.unprivileged && geteuid() == 0 && !have_command("setpriv")) {
    GTEST_SKIP() << "setpriv is not installed (package util-linux)";
  }
  TempDir dir;
  BoardFiles board;
  c.change(board);
  write_board(dir, board);
  if (c.arrange) c.arrange(dir);
  std::vector<std::string> argv =
      c.unprivileged ? unprivileged_prefix() : std::vector<std::string>{};
  argv.push_back(check_binary());

  const auto before = snapshot(dir.path());
  const CommandResult check = run_command(argv, in_dir(dir.path()));
  ASSERT_FALSE(check.timed_out);
  EXPECT_EQ(finding_lines(check.out, "MIRZEL.CFG"), c.findings) << check.out;
  EXPECT_EQ(check.status, c.status) << check.out;
  EXPECT_EQ(check.err, "");
  EXPECT_EQ(snapshot(dir.path()), before) << "mirzel-check changed the directory";

  // A run in a copy meets the error named, or ends normally.
  TempDir copy;
  chmod(copy.path().c_str(), 0755);
  ASSERT_EQ(run_command({"cp", "-a", dir.path() + "/.", copy.path()}).status, 0);
  // The run writes its bulletins beside MIRZEL.CFG, as whichever user.
  chmod(copy.path().c_str(), 0777);
  std::vector<std::string> run =
      c.unprivileged ? unprivileged_prefix() : std::vector<std::string>{};
  run.push_back(binary_path());
  const CommandResult ran = run_command(run, in_dir(copy.path()));
  std::string error;
  for (const std::string& f : c.findings) {
    const std::size_t at = f.find(": error: ");
    if (at != std::string::npos) error = f.substr(at + 9, f.find(": ", at + 9) - at - 9);
  }
  if (error.empty()) {
    EXPECT_EQ(ran.status, 0) << ran.out;
  } else {
    EXPECT_EQ(ran.status, 1) << ran.out;
    EXPECT_NE(ran.out.find(run_text(error)), std::string::npos) << ran.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Boards, CheckTable, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

TEST(CheckOutput, ShowsWhatARunDoes) {
  TempDir dir;
  BoardFiles board;
  board.files["R.LOG"] = "first 01:00\nPoll ended (2026-12-21 02:31)\n";
  write_board(dir, board);
  const CommandResult r = run_command({check_binary()}, in_dir(dir.path()));
  EXPECT_EQ(r.out,
            "MIRZEL.CFG:16: warning: \"R.LOG\" ends its lines with LF alone: a run reads it as one "
            "line and cuts the time from the end of the whole file\n"
            "\n"
            "style A: a plain bulletin, then an ANSI one; every log is read once for each\n"
            "  writes \"netstat.asc\"\n"
            "  writes \"netstat.ans\"\n"
            "network 1: \"Harbor Net\"\n"
            "  log \"LOGS\\P.LOG\", kind \"P\"\n"
            "  line \"Mail run complete Mon Dec 21 02:15:07 2026\"\n"
            "  time \"Mon Dec 21 02:15:07 2026\"\n"
            "network 2: \"Lakeside Mail\"\n"
            "  log \"R.LOG\", kind \"R\"\n"
            "  line \"first 01:00\\x0aPoll ended (2026-12-21 02:31)\\x0a\"\n"
            "  time \"026-12-21 02:31)\"\n"
            "a run ends normally (status 0)\n");
}

TEST(CheckOutput, NamesTheDirectoryItWasGiven) {
  TempDir dir;
  BoardFiles board;
  board.files.erase("R.LOG");
  write_board(dir, board);
  const CommandResult r = run_command({check_binary(), dir.path()});
  EXPECT_EQ(finding_lines(r.out, dir.path() + "/MIRZEL.CFG"),
            std::vector<std::string>{dir.path() +
                                     "/MIRZEL.CFG:16: error: File not found: there is no file "
                                     "\"R.LOG\""});
  EXPECT_NE(r.out.find("a run stops: File not found in line No line number in module MIRZEL   "
                       "at address 0320:0002 (status 1)\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.status, 1);
}

TEST(CheckOutput, TheSuggestedFixesConvertAnLfConfiguration) {
  for (const std::vector<std::string>& fix :
       {std::vector<std::string>{"sed", "-i", "s/\\r*$/\\r/", "MIRZEL.CFG"},
        std::vector<std::string>{"unix2dos", "-q", "MIRZEL.CFG"}}) {
    if (!have_command(fix[0])) continue;  // unix2dos comes with package dos2unix
    TempDir dir;
    BoardFiles board;
    board.lf_only = true;
    write_board(dir, board);
    ASSERT_EQ(run_command(fix, in_dir(dir.path())).status, 0) << fix[0];
    const CommandResult r = run_command({check_binary()}, in_dir(dir.path()));
    EXPECT_EQ(r.status, 0) << fix[0] << ": " << r.out;
  }
}

TEST(CheckUsage, ArgumentsAndTheirErrors) {
  struct Row {
    std::vector<std::string> args;
    int status;
    std::string out_start, err;
  };
  const Row rows[] = {
      {{"--version"}, 0, "mirzel-check 1.0\n", ""},
      {{"--help"}, 0, "Usage: mirzel-check [DIRECTORY]\n", ""},
      {{"--frobnicate"},
       2,
       "",
       "mirzel-check: unknown option --frobnicate (see mirzel-check --help)\n"},
      {{"a", "b"}, 2, "", "mirzel-check: takes one DIRECTORY at most (see mirzel-check --help)\n"},
      {{"/nonexistent/board"},
       2,
       "",
       "mirzel-check: /nonexistent/board: No such file or directory\n"},
  };
  for (const Row& row : rows) {
    std::vector<std::string> argv{check_binary()};
    argv.insert(argv.end(), row.args.begin(), row.args.end());
    const CommandResult r = run_command(argv);
    const std::string name = ::testing::PrintToString(row.args);
    EXPECT_EQ(r.status, row.status) << name;
    EXPECT_EQ(r.out.substr(0, row.out_start.size()), row.out_start) << name;
    EXPECT_EQ(r.err, row.err) << name;
  }
}

}  // namespace
}  // namespace mirzel::testing
