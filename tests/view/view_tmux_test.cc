// The example bulletins through mirzel-view in an 80x25 tmux pane, read
// back with capture-pane -p -e: the style X bulletin and the ANSI bulletin
// of style A show the same screen, the style I bulletin the same frame
// with no colour, and in each the bars stand in columns 17 to 62.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/binary_run.h"
#include "support/tool_run.h"
#include "view/decoders.h"
#include "view/view_support.h"

namespace mirzel::testing {
namespace {

// Reads capture-pane -e output, text with SGR sequences between cells, as
// a caller's screen: the terminal's default colours are the PC's grey on
// black, bold is the bright half of the colours.
Grid parse_capture(const std::string& text) {
  Grid screen(1);
  Pen pen;
  int column = 0;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b == '\n') {
      screen.emplace_back();
      column = 0;
      ++i;
    } else if (b == 0x1b && i + 1 < text.size() && text[i + 1] == '[') {
      const std::size_t end = text.find('m', i);
      std::vector<int> params;
      std::string number;
      for (std::size_t k = i + 2; k <= end; ++k) {
        if (k == end || text[k] == ';') {
          params.push_back(number.empty() ? 0 : std::stoi(number));
          number.clear();
        } else {
          number += text[k];
        }
      }
      for (std::size_t k = 0; k < params.size(); ++k) {
        const int p = params[k];
        if (p >= 90 && p <= 97) {
          pen.fg = static_cast<std::uint8_t>(p - 90);
          pen.bright = true;
        } else if ((p == 38 || p == 48) && k + 2 < params.size() && params[k + 1] == 5) {
          (p == 38 ? pen.fg : pen.bg) = static_cast<std::uint8_t>(params[k + 2] % 8);
          k += 2;
        } else {
          apply_sgr(p, pen);
        }
      }
      i = end + 1;
    } else {
      const std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      const std::string ch = cp437_of_utf8(text.substr(i, len));
      if (column < kColumns && !ch.empty()) {
        screen.back()[column++] = Cell{static_cast<std::uint8_t>(ch[0]), pen};
      }
      i += len;
    }
  }
  return screen;
}

class TmuxScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_command("tmux")) GTEST_SKIP() << "tmux is not installed (apt-get install tmux)";
    socket_ = "mirzel-view-" + std::to_string(getpid());
    // The pane's command runs in default-shell, else in $SHELL or the login
    // shell, which for a system user such as nobody runs nothing.
    dir_.write("tmux.conf", "set -g status off\nset -g default-shell /bin/sh\n");
  }
  void TearDown() override {
    for (const std::string& socket : sockets_) run_command({"tmux", "-L", socket, "kill-server"});
  }

  // `file` through mirzel-view in a fresh 80x25 pane, as capture-pane -e
  // gives it back.
  std::string show(const std::string& file, int* width = nullptr, int* height = nullptr) {
    std::string command(1, '\'');
    command += view_binary() + "' --color=always '" + file + "'";
    return run_in_pane(command, width, height);
  }

  // What `command` leaves in a fresh 80x25 pane; `asked`, when given, is a
  // tmux format (#{pane_title}) to read from the pane after it.
  std::string run_in_pane(const std::string& command, int* width = nullptr, int* height = nullptr,
                          const std::string& asked = "", std::string* answer = nullptr) {
    // A server of its own for each pane: one just told to stop may still be
    // going away.
    sockets_.push_back(socket_ + "-" + std::to_string(sockets_.size()));
    const std::string& socket = sockets_.back();
    CommandOptions options;
    options.env = {"LC_ALL=C.UTF-8"};
    const CommandResult started =
        run_command({"tmux", "-L", socket, "-f", dir_.at("tmux.conf"), "new-session", "-d", "-x",
                     "80", "-y", "25", command + "; printf '[end]'; sleep 30"},
                    options);
    EXPECT_EQ(started.status, 0) << started.err;
    std::string screen;
    for (int i = 0; i < 200; ++i) {
      screen = run_command({"tmux", "-L", socket, "capture-pane", "-p", "-e", "-N"}, options).out;
      if (screen.find("[end]") != std::string::npos) break;
      usleep(50 * 1000);
    }
    EXPECT_NE(screen.find("[end]"), std::string::npos)
        << "the pane never showed all of " << command;
    if (width != nullptr) {
      const std::string size = run_command({"tmux", "-L", socket, "display-message", "-p",
                                            "#{pane_width} #{pane_height}"},
                                           options)
                                   .out;
      std::sscanf(size.c_str(), "%d %d", width, height);
    }
    if (answer != nullptr) {
      *answer = run_command({"tmux", "-L", socket, "display-message", "-p", asked}, options).out;
    }
    run_command({"tmux", "-L", socket, "kill-server"});
    return screen;
  }

  std::string socket_;
  std::vector<std::string> sockets_;
  TempDir dir_;
};

TEST_F(TmuxScreens, StyleXAndTheAnsiFileShowOneScreenAndStyleIItsFrame) {
  TempDir a_dir, x_dir;
  const std::vector<std::string> a_files = run_examples(a_dir);
  const std::vector<std::string> x_files = run_examples(x_dir, "X");

  int width = 0, height = 0;
  const std::string x_capture = show(x_files[0], &width, &height);
  EXPECT_EQ(width, 80);
  EXPECT_EQ(height, 25);
  const std::string ansi_capture = show(a_files[1]);
  const std::string plain_capture = show(a_files[0]);
  const Grid x = parse_capture(x_capture);
  const Grid ansi = parse_capture(ansi_capture);
  const Grid plain = parse_capture(plain_capture);

  EXPECT_EQ(grid_difference(x, ansi), "") << "style X against the ANSI file";
  // The screens are not blank alike: colour is there to compare.
  EXPECT_NE(x_capture.find("\x1b["), std::string::npos);
  expect_frame(x, "Network  Statistics", true, "style X");
  expect_frame(ansi, "Network  Statistics", true, "the ANSI file");

  // Style I: no colour at all, and the same characters as style X on every
  // row but the title's, whose title has one SPACE between its words.
  EXPECT_EQ(plain_capture.find('\x1b'), std::string::npos) << plain_capture;
  expect_frame(plain, "Network Statistics", false, "style I");
  for (std::size_t r = 0; r < x.size(); ++r) {
    const std::string x_row = row_text(x[r]);
    if (x_row.find("Network  Statistics") != std::string::npos) continue;
    EXPECT_EQ(row_text(plain[r]), x_row) << "row " << r + 1;
  }

  // The UTF-8 export, as a UTF-8 or SSH caller's terminal shows it.
  const std::string utf8 = x_dir.at("netstat.utf8");
  ASSERT_EQ(run_command({view_binary(), "--to=utf8", "-o", utf8, x_files[0]}).status, 0);
  const std::string utf8_capture = run_in_pane("cat '" + utf8 + "'");
  EXPECT_EQ(grid_difference(x, parse_capture(utf8_capture)), "") << "the UTF-8 export";
}

// Commands to the terminal in a bulletin do nothing to a real one: the
// title stays, the alternate screen stays off, the text shows.
TEST_F(TmuxScreens, CommandsInABulletinDoNothingToTheTerminal) {
  dir_.write("hostile.ans",
             "A\x1b]2;pwned\x07\x1b[?1049h\x1b]0;pwned\x1b\\B\x1b[?25l\x1bP$q\x1b\\C\r\n");
  for (const char* asked : {"#{pane_title}", "#{alternate_on}", "#{cursor_flag}"}) {
    std::string answer;
    const std::string capture = run_in_pane("printf '\\033]2;before\\007'; '" + view_binary() +
                                                "' --color=always '" + dir_.at("hostile.ans") + "'",
                                            nullptr, nullptr, asked, &answer);
    EXPECT_EQ(row_text(parse_capture(capture)[0]).substr(0, 3), "ABC") << capture;
    const std::string want = std::string(asked) == "#{pane_title}"     ? "before\n"
                             : std::string(asked) == "#{alternate_on}" ? "0\n"
                                                                       : "1\n";
    EXPECT_EQ(answer, want) << asked;
  }
}

}  // namespace
}  // namespace mirzel::testing
