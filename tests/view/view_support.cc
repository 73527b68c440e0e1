// The view tests' screens, cells in words and example bulletins.
#include "view/view_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "support/tool_run.h"
#include "view/cp437.h"
#include "view/decoder.h"

namespace mirzel::testing {
namespace {

// Turns bulletin bytes into grids of cells that tests can compare, and runs mirzel and mirzel-view
// for them. Bytes go through Decoder into Screen, which hands rows to this sink; it checks and
// appends them to a Grid it holds only by reference, so the Grid must outlive it. Other helpers
// put cells into words or check a drawn frame. The process helpers go in order: start_view forks,
// wait_exec tells when the child has become the view, and wait_view polls its memory until it ends
// and reaps it.
class GridSink final : public RowSink {
 public:
  explicit GridSink(Grid& grid) : grid_(grid) {}
  void row(std::uint64_t number, const Row& cells, int width) override {
    for (int c = width; c < kColumns; ++c) {
      EXPECT_EQ(cells[c], Cell{}) << "row " << number << ", column " << c + 1 << " past the width";
    }
    // Row numbers count from 1, so this has to be checked before the push: the first row arrives
    // as 1 while the grid is still empty.
    EXPECT_EQ(number, grid_.size() + 1) << "rows come in order, each once";
    grid_.push_back(cells);
  }

 private:
  Grid& grid_;
};

}  // namespace

Grid grid_of(std::string_view bytes) { return grid_of_pieces({bytes}); }

Grid grid_of_pieces(const std::vector<std::string_view>& pieces) {
  Grid grid;
  GridSink sink(grid);
  Screen screen(sink);
  SaidWarnings warnings;
  Decoder decoder(screen, warnings);
  for (const std::string_view piece : pieces) decoder.feed(piece);
  decoder.finish();
  return grid;
}

// Only the glyph decides what is trailing, so a SPACE with a coloured background is dropped too.
// An all-blank row gives "".
std::string row_text(const Row& row) {
  int n = kColumns;
  while (n > 0 && row[n - 1].ch == ' ') --n;
  std::string out;
  for (int c = 0; c < n; ++c) append_glyph_utf8(row[c].ch, out);
  return out;
}

std::string describe(const Cell& cell) {
  std::string glyph;
  append_glyph_utf8(cell.ch, glyph);
  return "'" + glyph + "' fg " + std::to_string(cell.pen.fg) + (cell.pen.bright ? "+" : "") +
         " bg " + std::to_string(cell.pen.bg) + (cell.pen.blink ? " blink" : "");
}

std::string grid_difference(const Grid& a, const Grid& b) {
  const Row blank{};
  for (std::size_t r = 0; r < std::max(a.size(), b.size()); ++r) {
    const Row& x = r < a.size() ? a[r] : blank;
    const Row& y = r < b.size() ? b[r] : blank;
    for (int c = 0; c < kColumns; ++c) {
      if (looks_same(x[c], y[c])) continue;
      return "row " + std::to_string(r + 1) + ", column " + std::to_string(c + 1) + ": " +
             describe(x[c]) + " against " + describe(y[c]) + "\n  " + row_text(x) + "\n  " +
             row_text(y);
    }
  }
  return "";
}

// A file that cannot be opened gives "", the same as an empty one.
std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> run_examples(const TempDir& dir, const std::string& style) {
  run_command({"cp", "-R", std::string(MIRZEL_SOURCE_DIR) + "/examples/.", dir.path()});
  std::vector<std::string> lines = lines_of(read_bytes(dir.at("MIRZEL.CFG")), kCRLF);
  if (!style.empty()) lines[5] = style;
  std::string cfg;
  for (const std::string& line : lines) cfg += line + "\r\n";
  dir.write("MIRZEL.CFG", cfg);
  // The copied bulletins go first, so that whatever stands at these paths afterwards was written
  // by this run.
  for (int i : {6, 7}) unlink(dir.at(lines[i]).c_str());
  const CommandResult r = run_command({binary_path()}, in_dir(dir.path()));
  EXPECT_EQ(r.status, 0) << r.out;
  return {dir.at(lines[6]), dir.at(lines[7])};
}

std::vector<std::string> expected_glyphs() {
  static const char* const kControls[32] = {" ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙",
                                            "♂", "♀", "♪", "♫", "☼", "►", "◄", "↕", "‼", "¶", "§",
                                            "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼"};
  iconv_t cd = iconv_open("UTF-8", "CP437");
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  std::vector<std::string> glyphs(256);
  for (int b = 0; b < 256; ++b) {
    // iconv turns these bytes, and 0x7F below, into control characters rather than the pictures
    // code page 437 shows, so they are filled in by hand.
    if (b < 0x20) {
      glyphs[b] = kControls[b];
      continue;
    }
    if (b == 0x7F) {
      glyphs[b] = "⌂";
      continue;
    }
    char in[1] = {static_cast<char>(b)};
    char out[8];
    char* from = in;
    char* to = out;
    std::size_t in_left = 1, out_left = sizeof out;
    if (iconv(cd, &from, &in_left, &to, &out_left) != static_cast<std::size_t>(-1)) {
      // out_left is the room still unused: 0xDC becomes a three-byte character, leaving 5 of 8, so
      // 3 bytes are kept. A byte iconv refuses keeps an empty entry.
      glyphs[b].assign(out, sizeof out - out_left);
    }
  }
  iconv_close(cd);
  return glyphs;
}

// The frame where a caller sees it: four bars of half blocks from column
// 17 to 62 (bright white, then cyan), the title from column 30 in bright
// blue on light grey from column 17 to 62, the initials from column 59.
void expect_frame(const Grid& grid, const std::string& title, bool colour,
                  const std::string& what) {
  int bars = 0;
  for (std::size_t r = 0; r < grid.size(); ++r) {
    const Row& row = grid[r];
    const std::string where = what + ", row " + std::to_string(r + 1);
    for (const std::uint8_t block : {0xDC, 0xDF}) {
      // Columns count from 1 here, which leaves 0 free to mean that the row has no such block.
      int first = 0, last = 0;
      for (int c = 1; c <= kColumns; ++c) {
        if (row[c - 1].ch != block) continue;
        if (first == 0) first = c;
        last = c;
      }
      if (first == 0) continue;
      ++bars;
      EXPECT_EQ(first, 17) << where;
      EXPECT_EQ(last, 62) << where;
      if (colour) {
        const Pen want = block == 0xDC ? Pen{7, 0, true, false} : Pen{6, 0, false, false};
        EXPECT_EQ(row[first - 1].pen, want) << where << ": " << describe(row[first - 1]);
      }
    }
    const std::string text = row_text(row);
    for (const auto& [word, column] :
         std::vector<std::pair<std::string, std::size_t>>{{title, 30}, {"qvx", 59}}) {
      // This is a byte offset, and it serves as a cell index below only while every glyph before
      // the word takes one byte in UTF-8.
      const std::size_t at = text.find(word);
      if (at == std::string::npos) continue;
      EXPECT_EQ(at + 1, column) << where << ": " << word;
      if (!colour) continue;
      EXPECT_EQ(row[at].pen, (Pen{4, 7, true, false})) << where << ": " << describe(row[at]);
      // Indexes 15 and 62 are columns 16 and 63, just outside the frame; 16 and 61 are its edge
      // columns 17 and 62. Together they pin where the grey background starts and stops.
      EXPECT_TRUE(is_blank(row[15])) << where << ": " << describe(row[15]);
      EXPECT_EQ(row[16].pen.bg, 7) << where;
      EXPECT_EQ(row[61].pen.bg, 7) << where;
      EXPECT_TRUE(is_blank(row[62])) << where << ": " << describe(row[62]);
    }
  }
  EXPECT_EQ(bars, 4) << what;
}

int start_view(const std::vector<std::string>& args, const std::string& stdin_path,
               const std::string& stdout_path) {
  std::vector<std::string> argv{view_binary()};
  argv.insert(argv.end(), args.begin(), args.end());
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open(stdin_path.c_str(), O_RDONLY);
    const int out = open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The child leaves by _exit, so it never runs on into the test's own code or exit handlers.
    // 126 means a path did not open, 127 that the exec failed.
    if (in < 0 || out < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    // An ignored signal stays ignored across exec, so a test run started with SIGTERM or SIGPIPE
    // ignored would otherwise pass that on to the view.
    for (int sig : {SIGPIPE, SIGINT, SIGHUP, SIGTERM}) signal(sig, SIG_DFL);
    std::vector<char*> pointers;
    for (const std::string& a : argv) pointers.push_back(const_cast<char*>(a.c_str()));
    pointers.push_back(nullptr);
    execv(pointers[0], pointers.data());
    _exit(127);
  }
  return pid;
}

long peak_memory_kb(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    // stol skips the blanks after the colon and stops at the unit, so "VmHWM:   5120 kB" gives
    // 5120.
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

bool wait_exec(int pid, int timeout_ms) {
  char want[PATH_MAX];
  // The exe link holds a resolved path, so the wanted one must be resolved as well before they are
  // compared.
  if (realpath(view_binary().c_str(), want) == nullptr) return false;
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  const long deadline = now_ms() + timeout_ms;
  for (;;) {
    char got[PATH_MAX];
    const ssize_t n = readlink(link.c_str(), got, sizeof got - 1);
    if (n > 0 && std::string(got, static_cast<std::size_t>(n)) == want) return true;
    // The deadline is tested after the look, so a timeout of 0 still gives one look; wait_view
    // relies on that.
    if (now_ms() >= deadline) return false;
    usleep(200);
  }
}

ViewEnd wait_view(int pid, int timeout_ms) {
  ViewEnd end;
  const long deadline = now_ms() + timeout_ms;
  int status = 0;
  struct rusage usage {};
  pid_t got;
  while ((got = wait4(pid, &status, WNOHANG, &usage)) == 0) {
    // Before the exec the child is still a copy of the test, and its peak would be the test's, so
    // it is read only once the view runs.
    if (wait_exec(pid, 0)) end.max_rss_kb = std::max(end.max_rss_kb, peak_memory_kb(pid));
    if (now_ms() > deadline) {
      end.timed_out = true;
      kill(pid, SIGKILL);
      // This wait may block, since SIGKILL cannot be caught. It reaps the child, and the result
      // then has both timed_out and, normally, signal SIGKILL.
      got = wait4(pid, &status, 0, &usage);
      break;
    }
    usleep(1000);
  }
  // When wait4 fails there is no status to decode, and status stays -1 and signal 0.
  if (got != pid) return end;
  if (WIFEXITED(status)) end.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  // Seconds and microseconds are summed apart: 1 s in all with 250000 and 500000 µs gives 1.75.
  end.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return end;
}

}  // namespace mirzel::testing
