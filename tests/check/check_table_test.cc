// mirzel-check on real board directories: for each small fixture, the exact
// findings and status; every file and its mtime left as it was; and a real
// run in a copy of the directory, under the same limits and as the same
// user, meets each error named, waits where the check says it waits, or
// ends normally.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "check/board_fixture.h"
#include "support/binary_run.h"
#include "support/tool_run.h"

namespace mirzel::testing {
namespace {

enum class As {
  kCaller,
  kUnprivileged,  // the check and the run as nobody (setpriv)
  kUserOption,    // the check as root with --user nobody, the run as nobody
};

enum class RunWaits {
  kNo,
  kAtFifoInput,  // the run opens `fifo` for reading and waits for a writer
  kSleeping,     // the run blocks (a FIFO bulletin's open, a read with a silent writer)
};

struct Case {
  std::string name;
  std::function<void(TestBoard&)> change;
  // "%u" stands for the name of the unprivileged user.
  std::vector<std::string> findings;
  int status;
  As as = As::kCaller;
  // Arrangements a TestBoard cannot hold, made in the directory once written.
  std::function<void(const TempDir&)> arrange = nullptr;
  std::vector<std::string> limits = {};  // prlimit options for the check and the run
  RunWaits waits = RunWaits::kNo;
  std::string fifo = {};                  // the FIFO the run waits at
  bool silent_writer = false;             // a writer holds `fifo` open and sends nothing
  std::vector<std::string> options = {};  // of the check
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

void make_fifo_at(const TempDir& d, const std::string& name) {
  unlink(d.at(name).c_str());
  d.make_fifo(name);
}

std::function<void(const TempDir&)> link(const std::string& name, const std::string& target) {
  return [name, target](const TempDir& d) {
    unlink(d.at(name).c_str());
    ASSERT_EQ(symlink(target.c_str(), d.at(name).c_str()), 0) << name;
  };
}

std::vector<Case> cases() {
  using B = TestBoard;
  const auto fifo = [](const std::string& name) {
    return [name](const TempDir& d) { make_fifo_at(d, name); };
  };
  std::string lf_log;
  while (lf_log.size() <= 33000) lf_log += "Poll ended (2026-12-21 02:31)\n";
  return {
      {"clean", [](B&) {}, {}, 0},
      {"missing_config",
       [](B& b) { b.header.clear(), b.nets.clear(); },
       {"MIRZEL.CFG: error: File not found: there is no file MIRZEL.CFG here (upper case, "
        "exactly)"},
       1,
       As::kCaller,
       [](const TempDir& d) { unlink(d.at("MIRZEL.CFG").c_str()); }},
      {"config_is_a_directory",
       [](B&) {},
       {"MIRZEL.CFG: error: Path/File access error: MIRZEL.CFG is a directory"},
       1,
       As::kCaller,
       [](const TempDir& d) {
         unlink(d.at("MIRZEL.CFG").c_str());
         mkdir(d.at("MIRZEL.CFG").c_str(), 0755);
       }},
      {"config_unreadable",
       [](B&) {},
       {"MIRZEL.CFG: error: Path/File access error: MIRZEL.CFG cannot be read by %u (owner, "
        "mode)"},
       1,
       As::kUnprivileged,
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
       {"MIRZEL.CFG:16: error: Path/File access error: \"R.LOG\" cannot be read by %u (owner, "
        "mode)"},
       1,
       As::kUnprivileged,
       [](const TempDir& d) { chmod(d.at("R.LOG").c_str(), 0); }},
      {"log_unreadable_to_the_service_user",
       [](B&) {},
       {"MIRZEL.CFG:16: error: Path/File access error: \"R.LOG\" cannot be read by %u (owner, "
        "mode)"},
       1,
       As::kUserOption,
       [](const TempDir& d) { chmod(d.at("R.LOG").c_str(), 0); }},
      {"log_is_a_device",
       [](B& b) { b.nets[1].log_path = "/dev/null"; },
       {"MIRZEL.CFG:16: error: Path/File access error: \"/dev/null\" is a device"},
       1},
      {"log_is_a_directory",
       [](B& b) { b.nets[1].log_path = "LOGS"; },
       {"MIRZEL.CFG:16: error: Path/File access error: \"LOGS\" is a directory"},
       1},
      {"log_is_a_link_to_nothing",
       [](B&) {},
       {"MIRZEL.CFG:16: error: File not found: \"R.LOG\" is a symbolic link to \"R.NEW\", which "
        "does not exist"},
       1,
       As::kCaller,
       link("R.LOG", "R.NEW")},
      {"log_is_a_loop_of_links",
       [](B&) {},
       {"MIRZEL.CFG:16: error: File not found: \"R.LOG\" is a loop of symbolic links"},
       1,
       As::kCaller,
       link("R.LOG", "R.LOG")},
      {"log_without_a_non_empty_line",
       [](B& b) { b.files["R.LOG"] = "\r\n\r\n"; },
       {"MIRZEL.CFG:16: error: Input past end of file: \"R.LOG\" holds no non-empty line"},
       1},
      {"log_with_lf_line_ends_over_32767_bytes",
       [lf_log](B& b) { b.files["R.LOG"] = lf_log; },
       {"MIRZEL.CFG:16: error: Out of string space: the first non-empty line of \"R.LOG\" is "
        "longer than 32,767 bytes; the file has LF line ends, which a run reads as one line"},
       1},
      {"bulletin_directory_missing",
       [](B& b) { b.header[6] = "OUT/netstat.asc"; },
       {"MIRZEL.CFG:7: error: Path not found: the directory of \"OUT/netstat.asc\" does not "
        "exist"},
       1},
      {"bulletin_directory_not_writable",
       [](B& b) { b.header[6] = "BUL/netstat.asc"; },
       {"MIRZEL.CFG:7: error: Path/File access error: \"BUL/netstat.asc\" cannot be created or "
        "replaced here by %u (owner, mode)"},
       1,
       As::kUnprivileged,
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
       As::kCaller,
       link("LINK.TXT", "LOGS/P.LOG")},
      {"bulletin_is_a_link_into_a_missing_directory",
       [](B&) {},
       {"MIRZEL.CFG:7: error: Path not found: \"netstat.asc\" is a symbolic link to "
        "\"OUT/x.asc\", whose directory does not exist"},
       1,
       As::kCaller,
       link("netstat.asc", "OUT/x.asc")},
      {"bulletin_is_a_link_to_nothing",
       [](B&) {},
       {"MIRZEL.CFG:7: note: \"netstat.asc\" is a symbolic link to \"x.asc\", which does not "
        "exist yet: a run makes it there"},
       0,
       As::kCaller,
       link("netstat.asc", "x.asc")},
      {"log_is_a_fifo",
       [](B&) {},
       {"MIRZEL.CFG:16: error: \"R.LOG\" is a FIFO: a run waits there until a writer opens it "
        "and sends a line; the check does not read it"},
       1,
       As::kCaller,
       fifo("R.LOG"),
       {},
       RunWaits::kAtFifoInput,
       "R.LOG"},
      {"log_is_a_fifo_whose_writer_sends_nothing",
       [](B&) {},
       {"MIRZEL.CFG:16: error: \"R.LOG\" is a FIFO: a run waits there until a writer opens it "
        "and sends a line; the check does not read it"},
       1,
       As::kCaller,
       fifo("R.LOG"),
       {},
       RunWaits::kSleeping,
       "R.LOG",
       true},
      {"log_is_a_fifo_the_user_cannot_read",
       [](B&) {},
       {"MIRZEL.CFG:16: error: Path/File access error: \"R.LOG\" cannot be read by %u (owner, "
        "mode)"},
       1,
       As::kUnprivileged,
       [](const TempDir& d) {
         make_fifo_at(d, "R.LOG");
         chmod(d.at("R.LOG").c_str(), 0600);
       }},
      {"config_is_a_fifo",
       [](B&) {},
       {"MIRZEL.CFG: error: MIRZEL.CFG is a FIFO: a run waits there until a writer opens it and "
        "sends a line; the check does not read it"},
       1,
       As::kCaller,
       fifo("MIRZEL.CFG"),
       {},
       RunWaits::kAtFifoInput,
       "MIRZEL.CFG"},
      {"bulletin_is_a_fifo",
       [](B&) {},
       {"MIRZEL.CFG:8: error: \"netstat.ans\" is a FIFO: a run waits at its open until something "
        "reads it"},
       1,
       As::kCaller,
       fifo("netstat.ans"),
       {},
       RunWaits::kSleeping},
      {"file_size_limit",
       [](B& b) {
         b.nets.assign(11, {"Net", "R.LOG", "R"});
       },
       {"MIRZEL.CFG:7: error: Disk full: the bulletin takes 1,462 bytes, and the file-size limit "
        "(ulimit -f) is 1,024 bytes: a run writes the first 1,024 and stops"},
       1,
       As::kCaller,
       nullptr,
       {"--fsize=1024"}},
      {"descriptor_limit",
       [](B&) {},
       {"MIRZEL.CFG:11: error: File not found: no descriptor is left for it: a run may hold 4 "
        "(ulimit -n), and holds them all: 0, 1, 2 open when it starts; 3 by \"netstat.asc\""},
       1,
       As::kCaller,
       nullptr,
       {"--nofile=4"}},
      {"log_with_lf_line_ends",
       [](B& b) { b.files["R.LOG"] = "first 01:00\nPoll ended (2026-12-21 02:31)\n"; },
       {"MIRZEL.CFG:16: warning: \"R.LOG\" ends its lines with LF alone: a run reads it as one "
        "line and cuts the time from the end of the whole file"},
       1},
      {"control_bytes_in_a_time",
       [](B& b) {
         b.files["LOGS/P.LOG"] = "Mail run complete Mon Dec 21 \x1b[1m02:15:07 2026\r\n";
       },
       {"MIRZEL.CFG:11: warning: the time text \"Dec 21 \\x1b[1m02:15:07 2026\" cut from "
        "\"LOGS\\P.LOG\" holds control bytes, \\x1b (ESC), which reach callers' screens as they "
        "are and act on their terminals"},
       1},
      {"control_bytes_in_a_line",
       [](B& b) { b.files["R.LOG"] = "Poll\x07 ended (2026-12-21 02:31)\r\n"; },
       {"MIRZEL.CFG:16: warning: the line a run reads from \"R.LOG\" holds control bytes, \\x07 "
        "(BEL), which go to the console as they are when its output is redirected"},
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
      {"log_of_several_lines", [](B& b) { b.files["R.LOG"] = std::string(kLogR) + kLogR; }, {}, 0},
      {"log_of_several_lines_verbose",
       [](B& b) { b.files["R.LOG"] = std::string(kLogR) + kLogR; },
       {"MIRZEL.CFG:16: note: \"R.LOG\" has more than one non-empty line and a run reads only the "
        "first; a mailer that appends its newest entry last shows its oldest run here (see "
        "mirzel-stamp)"},
       0,
       As::kCaller,
       nullptr,
       {},
       RunWaits::kNo,
       {},
       false,
       {"--verbose"}},
      {"further_lines_of_a_log_the_run_never_reads",
       [](B& b) {
         b.nets[0].log_path = "MISSING.LOG";
         b.files["R.LOG"] = std::string(kLogR) + kLogR;
       },
       {"MIRZEL.CFG:11: error: File not found: there is no file \"MISSING.LOG\""},
       1,
       As::kCaller,
       nullptr,
       {},
       RunWaits::kNo,
       {},
       false,
       {"--verbose"}},
  };
}

std::string with_user(std::string text) {
  const std::size_t at = text.find("%u");
  if (at != std::string::npos) text.replace(at, 2, unprivileged_name());
  return text;
}

// What mirzel prints when it meets `message`: its report, or the invalid
// style line.
std::string run_text(const std::string& message) {
  return message.rfind("Invalid entry", 0) == 0 ? message : "\r\n" + message + " in line";
}

// A writer that holds a FIFO open and sends nothing while it lives.
class SilentWriter {
 public:
  explicit SilentWriter(const std::string& path)
      : reader_(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)),
        writer_(open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) {}
  ~SilentWriter() {
    if (writer_ >= 0) close(writer_);
    if (reader_ >= 0) close(reader_);
  }
  SilentWriter(const SilentWriter&) = delete;
  SilentWriter& operator=(const SilentWriter&) = delete;
  bool holds() const { return writer_ >= 0; }

 private:
  const int reader_;
  const int writer_;
};

class CheckTable : public ::testing::TestWithParam<Case> {};

TEST_P(CheckTable, FindingsStatusAndTheRun) {
  const Case& c = GetParam();
  const bool root = geteuid() == 0;
  if (c.as != As::kCaller && root && !have_command("setpriv")) {
    GTEST_SKIP() << "setpriv is not installed (package util-linux)";
  }
  if (c.as == As::kUserOption && !root) GTEST_SKIP() << "--user needs root";
  if (!c.limits.empty() && !have_command("prlimit")) {
    GTEST_SKIP() << "prlimit is not installed (package util-linux)";
  }
  TempDir dir;
  TestBoard board;
  c.change(board);
  write_board(dir, board);
  if (c.arrange) c.arrange(dir);

  // The check, then the run, each as the case's user under its limits.
  auto command = [&](const std::string& program, bool check) {
    std::vector<std::string> argv;
    if (!c.limits.empty()) {
      argv.push_back("prlimit");
      argv.insert(argv.end(), c.limits.begin(), c.limits.end());
      argv.push_back("--");
    }
    if (c.as == As::kUnprivileged || (c.as == As::kUserOption && !check)) {
      const std::vector<std::string> prefix = unprivileged_prefix();
      argv.insert(argv.end(), prefix.begin(), prefix.end());
    }
    argv.push_back(program);
    if (check && c.as == As::kUserOption) argv.insert(argv.end(), {"--user", "nobody"});
    if (check) argv.insert(argv.end(), c.options.begin(), c.options.end());
    return argv;
  };

  const auto before = snapshot(dir.path());
  CommandResult check;
  {
    const std::unique_ptr<SilentWriter> writer =
        c.silent_writer ? std::make_unique<SilentWriter>(dir.at(c.fifo)) : nullptr;
    if (writer) {
      ASSERT_TRUE(writer->holds());
    }
    check = run_command(command(check_binary(), true), in_dir(dir.path()));
  }
  ASSERT_FALSE(check.timed_out);
  std::vector<std::string> expected;
  for (const std::string& f : c.findings) expected.push_back(with_user(f));
  EXPECT_EQ(finding_lines(check.out, "MIRZEL.CFG"), expected) << check.out;
  EXPECT_EQ(check.status, c.status) << check.out;
  EXPECT_EQ(check.err, "");
  EXPECT_EQ(snapshot(dir.path()), before) << "mirzel-check changed the directory";

  // A run in a copy meets the error named, waits where the check says, or
  // ends normally. It writes its bulletins beside MIRZEL.CFG.
  TempDir copy;
  chmod(copy.path().c_str(), 0755);
  ASSERT_EQ(run_command({"cp", "-a", dir.path() + "/.", copy.path()}).status, 0);
  chmod(copy.path().c_str(), 0777);
  const std::vector<std::string> run = command(binary_path(), false);
  BinaryOptions o;
  o.dir = copy.path();
  o.prefix.assign(run.begin(), run.end() - 1);
  o.timeout_ms = 10000;
  const std::unique_ptr<SilentWriter> writer =
      c.silent_writer ? std::make_unique<SilentWriter>(copy.at(c.fifo)) : nullptr;
  BinaryProcess process(o);
  if (c.waits != RunWaits::kNo) {
    // A writer's open succeeds only once the run has the FIFO open for
    // reading; a run that blocks sleeps.
    const int at_fifo = c.waits == RunWaits::kAtFifoInput ? fifo_writer(copy.at(c.fifo)) : -1;
    if (c.waits == RunWaits::kAtFifoInput) {
      EXPECT_GE(at_fifo, 0) << "the run never opened " << c.fifo;
    } else {
      EXPECT_TRUE(wait_sleeping(process.pid())) << "the run did not wait";
    }
    process.signal(SIGTERM);
    const BinaryResult ran = process.finish();
    if (at_fifo >= 0) close(at_fifo);
    EXPECT_EQ(ran.signal, SIGTERM) << ran.out;
    EXPECT_NE(ran.out.find("*Break*"), std::string::npos) << ran.out;
    return;
  }
  const BinaryResult ran = process.finish();
  std::vector<std::string> errors;
  for (const std::string& f : expected) {
    const std::size_t at = f.find(": error: ");
    if (at != std::string::npos) errors.push_back(f.substr(at + 9, f.find(": ", at + 9) - at - 9));
  }
  if (errors.empty()) {
    EXPECT_EQ(ran.status, 0) << ran.out;
  } else {
    EXPECT_EQ(ran.status, 1) << ran.out;
    for (const std::string& error : errors) {
      EXPECT_NE(ran.out.find(run_text(error)), std::string::npos) << error << "\n" << ran.out;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Boards, CheckTable, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace mirzel::testing
