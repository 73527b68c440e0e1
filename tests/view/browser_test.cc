// The web page in a real browser: headless Chromium loads a copy of the
// page with a script of the test's own added at its end, which reads what
// the browser made of every cell (its place and size on the page, its
// character, its colour and background as computed from the page's style
// sheet, whether it blinks); --dump-dom hands that back. Each cell must
// stand in its column and row of an 80-column screen, show the character
// of the screen model, and be in the VGA colours of its rendition. Skips
// when Chromium is not installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "host/utf8.h"
#include "support/binary_run.h"
#include "support/tool_run.h"
#include "view/cp437.h"
#include "view/view.h"
#include "view/view_support.h"

namespace mirzel::testing {
namespace {

// The page goes into a frame of the width under test (a headless window
// is at least 500 px wide); once it has loaded, this script reads every
// cell of the frame's screen.
constexpr char kReadCells[] = R"(<script>
window.addEventListener('load', () => {
  const frame = document.getElementById('page');
  const doc = frame.contentDocument, win = frame.contentWindow;
  const lines = [];
  const screen = doc.querySelector('.screen');
  const box = screen.getBoundingClientRect();
  const rows = screen.querySelectorAll(':scope > div');
  const rowHeight = rows.length > 1 ?
      rows[1].getBoundingClientRect().top - rows[0].getBoundingClientRect().top : 0;
  lines.push(['screen', box.left, box.top, box.width, rowHeight, win.innerWidth].join('|'));
  rows.forEach((row, r) => {
    const walker = doc.createTreeWalker(row, NodeFilter.SHOW_TEXT);
    let c = 0, nodes = 0;
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      ++nodes;
      const parent = node.parentElement;
      const style = win.getComputedStyle(parent);
      let bg = 'rgba(0, 0, 0, 0)';
      for (let e = parent; e && bg === 'rgba(0, 0, 0, 0)'; e = e.parentElement) {
        bg = win.getComputedStyle(e).backgroundColor;
      }
      for (let i = 0; i < node.length; ++i, ++c) {
        const range = doc.createRange();
        range.setStart(node, i);
        range.setEnd(node, i + 1);
        const rect = range.getBoundingClientRect();
        lines.push(['cell', r, c, rect.left, rect.top, rect.right, style.color, bg,
                    style.animationName, node.data.codePointAt(i)].join('|'));
      }
    }
    lines.push(['row', r, nodes].join('|'));
  });
  const pre = document.createElement('pre');
  pre.id = 'cells';
  pre.textContent = lines.join('\n');
  document.body.appendChild(pre);
});
</script>
)";

// `text` as the value of an attribute in double quotes.
std::string attribute_value(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '"') {
      out += "&quot;";
    } else {
      out += c;
    }
  }
  return out;
}

// The 16 colours of a VGA text screen in ECMA-48 order, bright ones last.
std::string vga(int colour) {
  static const char* const kRgb[16] = {
      "0, 0, 0",     "170, 0, 0",     "0, 170, 0",    "170, 85, 0",   "0, 0, 170",   "170, 0, 170",
      "0, 170, 170", "170, 170, 170", "85, 85, 85",   "255, 85, 85",  "85, 255, 85", "255, 255, 85",
      "85, 85, 255", "255, 85, 255",  "85, 255, 255", "255, 255, 255"};
  return std::string("rgb(") + kRgb[colour] + ")";
}

std::string chromium() {
  for (const char* name : {"chromium", "chromium-browser"}) {
    if (have_command(name)) return name;
  }
  return "";
}

// What the browser reports for `page` in a window `width` pixels wide.
std::vector<std::string> cells_in_browser(const std::string& page, const std::string& browser,
                                          int width) {
  TempDir dir;
  dir.write("page.html",
            "<!DOCTYPE html>\n<html><body style=\"margin: 0\">\n<iframe id=\"page\" "
            "style=\"border: 0; height: 900px; width: " +
                std::to_string(width) + "px\" srcdoc=\"" + attribute_value(page) +
                "\"></iframe>\n" + kReadCells + "</body></html>\n");
  std::vector<std::string> argv = {browser,
                                   "--headless",
                                   "--disable-gpu",
                                   "--disable-quic",
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--hide-scrollbars",
                                   "--user-data-dir=" + dir.at("profile"),
                                   "--window-size=1400,1000",
                                   "--dump-dom",
                                   "file://" + dir.at("page.html")};
  if (geteuid() == 0) argv.insert(argv.begin() + 1, "--no-sandbox");
  CommandOptions options;
  options.timeout_ms = 60000;
  const CommandResult r = run_command(argv, options);
  EXPECT_EQ(r.status, 0) << r.err;
  const std::size_t start = r.out.find("<pre id=\"cells\">");
  const std::size_t end = r.out.find("</pre>", start);
  if (start == std::string::npos || end == std::string::npos) {
    ADD_FAILURE() << "the browser gave back no cells:\n" << r.out.substr(0, 2000) << r.err;
    return {};
  }
  std::vector<std::string> lines;
  std::istringstream in(r.out.substr(start + 16, end - start - 16));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> f;
  std::istringstream fields(line);
  for (std::string field; std::getline(fields, field, '|');) f.push_back(field);
  return f;
}

// The fewest runs of one colour that `row` can be cut into, up to its last
// cell shown: in a run every cell has one background and blink, and every
// cell with ink one foreground (a SPACE shows none).
int colour_runs(const Row& row) {
  int runs = 0;
  Pen run;
  bool inked = false;
  for (int c = 0; c < used_columns(row); ++c) {
    const Cell& cell = row[c];
    const bool ink = shows_ink(cell.ch);
    const bool fits = c > 0 && cell.pen.bg == run.bg && cell.pen.blink == run.blink &&
                      (!ink || !inked || (cell.pen.fg == run.fg && cell.pen.bright == run.bright));
    if (!fits) {
      ++runs;
      run = cell.pen;
      inked = false;
    }
    if (ink && !inked) {
      run.fg = cell.pen.fg;
      run.bright = cell.pen.bright;
      inked = true;
    }
  }
  return runs;
}

// Every cell of `grid` in the browser's report, in its column and row of
// an 80-column screen that fits the window, in its character and colours;
// and no row in more text nodes than it has runs of one colour.
void expect_page_shows(const Grid& grid, const std::vector<std::string>& lines,
                       const std::string& what) {
  ASSERT_FALSE(lines.empty()) << what;
  const std::vector<std::string> screen = fields_of(lines[0]);
  ASSERT_EQ(screen.size(), 6u) << what << ": " << lines[0];
  const double left = std::stod(screen[1]), top = std::stod(screen[2]);
  const double column = std::stod(screen[3]) / kColumns, row_height = std::stod(screen[4]);
  const double window = std::stod(screen[5]);
  EXPECT_LE(left + kColumns * column, window + 0.5) << what << ": the screen is wider";
  EXPECT_GE(left, 0) << what;
  EXPECT_GT(column, 4) << what;
  std::size_t next = 1;
  for (std::size_t r = 0; r < grid.size(); ++r) {
    for (int c = 0; c < used_columns(grid[r]); ++c, ++next) {
      const Cell& cell = grid[r][c];
      const std::string where = what + ", row " + std::to_string(r + 1) + ", column " +
                                std::to_string(c + 1) + " (" + describe(cell) + ")";
      ASSERT_LT(next, lines.size()) << where;
      const std::vector<std::string> f = fields_of(lines[next]);
      ASSERT_EQ(f.size(), 10u) << where << ": " << lines[next];
      ASSERT_EQ(f[0], "cell") << where << ": " << lines[next];
      EXPECT_EQ(f[1] + " " + f[2], std::to_string(r) + " " + std::to_string(c)) << where;
      EXPECT_NEAR(std::stod(f[3]), left + c * column, 0.6) << where;
      EXPECT_NEAR(std::stod(f[5]), left + (c + 1) * column, 0.6) << where;
      EXPECT_LE(std::stod(f[5]), window + 0.5) << where << ": past the window";
      EXPECT_NEAR(std::stod(f[4]), top + static_cast<double>(r) * row_height, 3) << where;
      EXPECT_EQ(f[7], vga(cell.pen.bg)) << where;
      if (shows_ink(cell.ch)) {
        EXPECT_EQ(f[6], vga(cell.pen.fg + (cell.pen.bright ? 8 : 0))) << where;
      }
      EXPECT_EQ(f[8] == "blink", cell.pen.blink) << where << ": animation " << f[8];
      std::string glyph;
      append_utf8(static_cast<char32_t>(std::stoul(f[9])), glyph);
      EXPECT_EQ(glyph, [&] {
        std::string g;
        append_glyph_utf8(cell.ch, g);
        return g;
      }()) << where;
    }
    ASSERT_LT(next, lines.size()) << what << ", row " << r + 1;
    const std::vector<std::string> f = fields_of(lines[next++]);
    ASSERT_EQ(f.size(), 3u) << what << ", row " << r + 1;
    EXPECT_EQ(f[0] + " " + f[1], "row " + std::to_string(r)) << what;
    EXPECT_LE(std::stoi(f[2]), colour_runs(grid[r])) << what << ", row " << r + 1;
  }
  EXPECT_EQ(next, lines.size()) << what << ": cells the screen does not have";
}

class NoWarnings final : public Warnings {
 public:
  void cannot_say(std::uint64_t, int, std::string_view what) override { ADD_FAILURE() << what; }
};

// At a phone's width and a desktop's: the example's ANSI file, and every
// rendition on a letter and a SPACE, markup as text, the glyphs of the
// control bytes and of the top half of code page 437.
TEST(ViewBrowser, ThePageShowsTheScreenInItsColours) {
  const std::string browser = chromium();
  if (browser.empty()) GTEST_SKIP() << "Chromium is not installed (apt-get install chromium)";

  TempDir dir;
  const std::vector<std::string> a_files = run_examples(dir);
  const std::string bulletin = read_bytes(a_files[1]);
  const CommandResult page = run_command({view_binary(), "--to=html", a_files[1]});
  ASSERT_EQ(page.status, 0) << page.err;

  std::string in;
  for (int attribute = 0; attribute < 256; ++attribute) {
    const char digits[] = "0123456789ABCDEF";
    in += std::string("@X") + digits[attribute >> 4] + digits[attribute & 15] + "x ";
    if (attribute % 40 == 39) in += "\r\n";
  }
  in += "\r\n@X07<b>&amp;</b>\"'\r\n\x01\x02\x0e\x0f\x1a\x7f";
  for (int b = 0x80; b < 0x100; ++b) {
    in += static_cast<char>(b);
    if (b % 64 == 63) in += "\r\n";
  }
  NoWarnings warnings;
  const std::string colours = export_bytes(in, Format::kHtml, warnings);
  for (const int width : {412, 1280}) {
    const std::string at = " at " + std::to_string(width) + " px";
    expect_page_shows(grid_of(bulletin), cells_in_browser(page.out, browser, width),
                      "the ANSI file" + at);
    expect_page_shows(grid_of(in), cells_in_browser(colours, browser, width), "every colour" + at);
  }
}

}  // namespace
}  // namespace mirzel::testing
