// mirzel-view as a program: its arguments, files and standard input, the
// output file that replaces its target only when whole, and its errors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/binary_run.h"
#include "support/tool_run.h"

namespace mirzel::testing {
namespace {

// Runs the built program as a child process and compares its exit status, standard output and
// standard error with exact strings. The first two tests are tables whose cases go through view(),
// which passes the arguments and the text for standard input. The last one follows a single output
// file through a run that succeeds and one that fails, so its steps depend on their order. Each
// test works in its own temporary directory, and the input files are written before the first run.
CommandResult view(const std::vector<std::string>& args, const std::string& input = "") {
  std::vector<std::string> argv{view_binary()};
  argv.insert(argv.end(), args.begin(), args.end());
  CommandOptions options;
  options.input = input;
  return run_command(argv, options);
}

TEST(ViewProgram, FilesStandardInputAndColour) {
  TempDir dir;
  dir.write("x.asc", "@X0Fhi\xdc\r\n");
  // @X0F is black behind colour 15, which is bright (1) plus white (37) on 40. Byte 0xDC becomes
  // the three UTF-8 bytes of the lower half block, the colour is reset before the row ends, and CR
  // LF becomes a single newline.
  const std::string coloured = "\x1b[0;1;37;40mhi\xe2\x96\x84\x1b[0m\n";
  const std::string plain = "hi\xe2\x96\x84\n";
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string out;
  };
  // The same input reaches the program as a file, as "-" and with no file named, and must give the
  // same output. The text and ansi formats keep CR LF, and ansi also keeps 0xDC as one byte.
  const Case cases[] = {
      {{"--color=always", dir.at("x.asc")}, "", coloured},
      {{"--color", dir.at("x.asc")}, "", coloured},
      {{"--color=never", dir.at("x.asc")}, "", plain},
      // Standard output is a pipe here, so auto means no colour.
      {{dir.at("x.asc")}, "", plain},
      {{"--color=auto", dir.at("x.asc")}, "", plain},
      {{"--color=never"}, "@X0Fhi\xdc\r\n", plain},
      {{"--color=never", "-"}, "@X0Fhi\xdc\r\n", plain},
      {{"--color=never", dir.at("x.asc"), dir.at("x.asc")}, "", plain + plain},
      {{"--color=always", "--", dir.at("x.asc")}, "", coloured},
      {{"--to=text", dir.at("x.asc")}, "", "hi\xe2\x96\x84\r\n"},
      {{"--to=ansi"}, "@X0Fhi\xdc\r\n", "\x1b[0m\x1b[0;1;37;40mhi\xdc\x1b[0m\r\n"},
  };
  for (const Case& c : cases) {
    const CommandResult r = view(c.args, c.input);
    const std::string name = ::testing::PrintToString(c.args);
    // Standard error is added to the message because it says why a run failed.
    EXPECT_EQ(r.status, 0) << name << r.err;
    EXPECT_EQ(r.out, c.out) << name;
    EXPECT_EQ(r.err, "") << name;
  }
}

TEST(ViewProgram, ErrorsAndUsage) {
  TempDir dir;
  // There is no line end here, yet the expected output is "ok" with a newline: the last row is
  // ended for it.
  dir.write("x.asc", "ok");
  const std::string missing = dir.at("missing.asc");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  };
  // Status 1 goes with a file that cannot be read or written, 2 with wrong arguments, and the
  // latter print nothing on standard output. In the first case the missing file does not stop the
  // run: the next file is still shown, and the status stays 1.
  const Case cases[] = {
      {{"--color=never", missing, dir.at("x.asc")},
       1,
       "ok\n",
       "mirzel-view: " + missing + ": No such file or directory\n"},
      {{"--color=never", dir.path()}, 1, "", "mirzel-view: " + dir.path() + ": Is a directory\n"},
      {{"--to=html", dir.path()}, 1, "", "mirzel-view: " + dir.path() + ": Is a directory\n"},
      {{"--color=sometimes"},
       2,
       "",
       "mirzel-view: --color takes auto, always or never (see mirzel-view --help)\n"},
      {{"--to=rtf"},
       2,
       "",
       "mirzel-view: --to takes ansi, utf8, pipe, ctrl-a, html or text (see mirzel-view --help)\n"},
      {{"--to"}, 2, "", "mirzel-view: --to needs a value (see mirzel-view --help)\n"},
      {{"--to=html", "a", "b"},
       2,
       "",
       "mirzel-view: --to writes one FILE at a time (see mirzel-view --help)\n"},
      {{"--to=html", "--color=never"},
       2,
       "",
       "mirzel-view: --color is for the terminal; --to sets the colours (see mirzel-view "
       "--help)\n"},
      {{"-x"}, 2, "", "mirzel-view: unknown option -x (see mirzel-view --help)\n"},
      {{"-o", dir.at("no/such/dir/out.html"), "--to=html", dir.at("x.asc")},
       1,
       "",
       "mirzel-view: " + dir.at("no/such/dir/out.html") + ": No such file or directory\n"},
      {{"--version"}, 0, "mirzel-view 1.0\n", ""},
  };
  for (const Case& c : cases) {
    const CommandResult r = view(c.args);
    const std::string name = ::testing::PrintToString(c.args);
    EXPECT_EQ(r.status, c.status) << name;
    EXPECT_EQ(r.out, c.out) << name;
    EXPECT_EQ(r.err, c.err) << name;
  }
  const CommandResult help = view({"--help"});
  EXPECT_EQ(help.status, 0);
  // rfind with position 0 tests only the start, so the rest of the help text can change freely.
  EXPECT_EQ(help.out.rfind("Usage: mirzel-view [--color[=WHEN]] [-o OUT] [FILE...]\n", 0), 0u);
  for (const char* format : {"ansi", "utf8", "pipe", "ctrl-a", "html", "text"}) {
    // Two spaces before the name and one after it match an entry in an indented list, not the same
    // word inside a sentence.
    EXPECT_NE(help.out.find(std::string("  ") + format + " "), std::string::npos) << format;
  }
}

// -o: the file appears whole, under a new inode, with the mode a shell's
// redirection gives; a run that fails leaves the old file as it was; no
// temporary file stays behind either way.
TEST(ViewProgram, OutputFileReplacesItsTargetOnlyWhenWhole) {
  TempDir dir;
  dir.write("x.asc", "@X0Fhi\r\n");
  dir.write("page.html", "old");
  struct stat before {};
  ASSERT_EQ(stat(dir.at("page.html").c_str(), &before), 0);
  // The word after the script becomes $0, so exec replaces the shell with the program under the
  // new umask. Running inside the directory lets the files be given by bare names, and the page
  // title is then just x.asc.
  const CommandResult good = run_command(
      {"sh", "-c", "umask 027; exec \"$0\" --to=html -o page.html x.asc", view_binary()},
      in_dir(dir.path()));
  EXPECT_EQ(good.status, 0) << good.err;
  EXPECT_EQ(good.out, "");
  const std::string page = dir.read("page.html");
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
  EXPECT_NE(page.find("<title>x.asc</title>"), std::string::npos);
  // The closing tag and its newline are 8 bytes, so this shows that the page was written to its
  // end.
  EXPECT_EQ(page.substr(page.size() - 8), "</html>\n");
  struct stat after {};
  ASSERT_EQ(stat(dir.at("page.html").c_str(), &after), 0);
  // Writing into the old file would keep its inode. A different one means that a second file took
  // over the name.
  EXPECT_NE(after.st_ino, before.st_ino);
  // 0666 with the bits of umask 027 removed is 0640.
  EXPECT_EQ(after.st_mode & 0777, 0640u);
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"page.html", "x.asc"}));

  // The input is a directory, so reading fails while page.html already exists from the run above.
  const CommandResult bad = view({"--to=html", "-o", dir.at("page.html"), dir.path()});
  EXPECT_EQ(bad.status, 1);
  // The content to keep is now the page of the good run, no longer "old".
  EXPECT_EQ(dir.read("page.html"), page);
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"page.html", "x.asc"}));

  // The terminal's view goes to a file too, without colour unless asked.
  const CommandResult plain = view({"-o", dir.at("plain.txt"), dir.at("x.asc")});
  EXPECT_EQ(plain.status, 0) << plain.err;
  // The @X0F code sets the colour but leaves no trace in the plain text.
  EXPECT_EQ(dir.read("plain.txt"), "hi\n");
}

}  // namespace
}  // namespace mirzel::testing

namespace mirzel::testing {
namespace {

// The page's title is the file's name, or --title; valid UTF-8 whatever
// the bytes: a byte that begins no character, and a control character,
// is U+FFFD, markup is escaped.
TEST(ViewProgram, TheTitleOfThePageIsValidUtf8) {
  TempDir dir;
  struct Case {
    std::vector<std::string> args;  // before the file
    std::string name;
    std::string title;
  };
  const Case cases[] = {
      {{}, "net\xff\xc3(\x1b]0;x.ans", "net\xef\xbf\xbd\xef\xbf\xbd(\xef\xbf\xbd]0;x.ans"},
      {{}, "caf\xc3\xa9 <b>.ans", "caf\xc3\xa9 &lt;b&gt;.ans"},
      {{"--title=Lighthouse & \xe2\x80\x9cnetstat\xe2\x80\x9d"},
       "x.ans",
       "Lighthouse &amp; \xe2\x80\x9cnetstat\xe2\x80\x9d"},
      {{"--title=\xc0\xaf\xed\xa0\x80\xc2\x85"},
       "x.ans",
       "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
  };
  for (const Case& c : cases) {
    dir.write(c.name, "hi\r\n");
    std::vector<std::string> argv = {view_binary(), "--to=html"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    argv.push_back(dir.at(c.name));
    const CommandResult r = run_command(argv);
    EXPECT_EQ(r.status, 0) << c.title << r.err;
    EXPECT_NE(r.out.find("<title>" + c.title + "</title>"), std::string::npos)
        << c.title << "\n"
        << r.out.substr(0, 400);
  }
  const CommandResult text = view({"--to=text", "--title=x", dir.at("x.ans")});
  EXPECT_EQ(text.status, 2);
  EXPECT_EQ(text.err, "mirzel-view: --title is for --to=html (see mirzel-view --help)\n");
}

// The terminal number of `pid` (its /proc stat's seventh field), 0 when it
// has no controlling terminal; -1 when it cannot be read.
long controlling_terminal(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(in, stat);
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(stat.substr(close + 1));
  std::string state;
  long parent = 0, group = 0, session = 0, terminal = -1;
  fields >> state >> parent >> group >> session >> terminal;
  return fields ? terminal : -1;
}

// True once `pid` has `path` open and sleeps (reading it).
bool reading(int pid, const std::string& path) {
  const long deadline = now_ms() + 10000;
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  while (now_ms() < deadline) {
    for (int fd = 0; fd < 16; ++fd) {
      char target[256] = {};
      const std::string link = fds + "/" + std::to_string(fd);
      if (readlink(link.c_str(), target, sizeof target - 1) > 0 && path == target &&
          wait_sleeping(pid, 0)) {
        return true;
      }
    }
    usleep(2000);
  }
  return false;
}

// A terminal named as the input is read, and does not become the
// controlling terminal of a view that has none, as a service has none.
TEST(ViewProgram, ATerminalReadAsInputIsNotTakenAsTheControllingOne) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string terminal = ptsname(master);
  const std::string program = view_binary();
  const int pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setsid();
    const int null_fd = open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd) dup2(null_fd, fd);
    close_inherited_descriptors();
    execl(program.c_str(), program.c_str(), "--to=text", terminal.c_str(), nullptr);
    _exit(127);
  }
  const bool waits = reading(pid, terminal);
  const long controlling = controlling_terminal(pid);
  // End of input (VEOF at the start of a line) ends the view.
  ASSERT_EQ(write(master, "\x04", 1), 1);
  int status = 0;
  const long deadline = now_ms() + 10000;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (now_ms() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    usleep(2000);
  }
  close(master);
  ASSERT_TRUE(waits) << "mirzel-view never read " << terminal;
  EXPECT_EQ(controlling, 0) << "mirzel-view took " << terminal << " as its controlling terminal";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace mirzel::testing
