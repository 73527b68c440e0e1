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

#include "support/binary_run.h"
#include "support/tool_run.h"
#include "view/cp437.h"
#include "view/view.h"
#include "view/view_support.h"

namespace mirzel::testing {
namespace {

constexpr char kReadCells[] = R"(<script>
const lines = [];
document.querySelectorAll('.screen > div').forEach((row, r) => {
  row.querySelectorAll('i').forEach((cell, c) => {
    const box = cell.getBoundingClientRect();
    let bg = 'rgba(0, 0, 0, 0)';
    for (let e = cell; e && bg === 'rgba(0, 0, 0, 0)'; e = e.parentElement) {
      bg = getComputedStyle(e).backgroundColor;
    }
    lines.push([r, c, box.left, box.top, box.width, box.height, getComputedStyle(cell).color, bg,
                getComputedStyle(cell.parentElement).animationName,
                cell.textContent.codePointAt(0), [...cell.textContent].length].join('|'));
  });
});
const pre = document.createElement('pre');
pre.id = 'cells';
pre.textContent = lines.join('\n');
document.body.appendChild(pre);
</script>
)";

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

// What the browser reports for each cell of `page`, one line a cell.
std::vector<std::string> cells_in_browser(const std::string& page, const std::string& browser) {
  TempDir dir;
  const std::size_t body_end = page.rfind("</body>");
  EXPECT_NE(body_end, std::string::npos);
  dir.write("page.html", page.substr(0, body_end) + kReadCells + page.substr(body_end));
  std::vector<std::string> argv = {browser,
                                   "--headless",
                                   "--disable-gpu",
                                   "--disable-quic",
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--user-data-dir=" + dir.at("profile"),
                                   "--window-size=900,700",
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

// Every cell of `grid` in the browser's report, and nothing else.
void expect_page_shows(const Grid& grid, const std::vector<std::string>& lines,
                       const std::string& what) {
  std::size_t next = 0;
  for (std::size_t r = 0; r < grid.size(); ++r) {
    for (int c = 0; c < used_columns(grid[r]); ++c, ++next) {
      const Cell& cell = grid[r][c];
      const std::string where = what + ", row " + std::to_string(r + 1) + ", column " +
                                std::to_string(c + 1) + " (" + describe(cell) + ")";
      ASSERT_LT(next, lines.size()) << where;
      std::vector<std::string> f;
      std::istringstream fields(lines[next]);
      for (std::string field; std::getline(fields, field, '|');) f.push_back(field);
      ASSERT_EQ(f.size(), 11u) << where << ": " << lines[next];
      EXPECT_EQ(f[0] + " " + f[1], std::to_string(r) + " " + std::to_string(c)) << where;
      // The screen stands 16 pixels in; a cell is 10 by 20.
      EXPECT_EQ(f[2] + " " + f[3] + " " + f[4] + " " + f[5],
                std::to_string(16 + 10 * c) + " " + std::to_string(16 + 20 * r) + " 10 20")
          << where;
      EXPECT_EQ(f[7], vga(cell.pen.bg)) << where;
      if (shows_ink(cell.ch)) {
        EXPECT_EQ(f[6], vga(cell.pen.fg + (cell.pen.bright ? 8 : 0))) << where;
      }
      EXPECT_EQ(f[8] == "blink", cell.pen.blink) << where << ": animation " << f[8];
      std::string glyph;
      append_utf8(static_cast<char32_t>(std::stoul(f[9])), glyph);
      EXPECT_EQ(f[10], "1") << where;
      EXPECT_EQ(glyph, [&] {
        std::string g;
        append_glyph_utf8(cell.ch, g);
        return g;
      }()) << where;
    }
  }
  EXPECT_EQ(next, lines.size()) << what << ": cells the screen does not have";
}

class NoWarnings final : public Warnings {
 public:
  void cannot_say(std::uint64_t, int, std::string_view what) override { ADD_FAILURE() << what; }
};

TEST(ViewBrowser, ThePageShowsTheScreenInItsColours) {
  const std::string browser = chromium();
  if (browser.empty()) GTEST_SKIP() << "Chromium is not installed (apt-get install chromium)";

  TempDir dir;
  const std::vector<std::string> x_files = run_examples(dir, "X");
  const std::string bulletin = read_bytes(x_files[0]);
  const CommandResult page = run_command({view_binary(), "--to=html", x_files[0]});
  ASSERT_EQ(page.status, 0) << page.err;
  expect_page_shows(grid_of(bulletin), cells_in_browser(page.out, browser), "the example");

  // Every rendition on a letter and a SPACE, markup as text, and the
  // glyphs of the control bytes and of the top half of code page 437.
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
  expect_page_shows(grid_of(in),
                    cells_in_browser(export_bytes(in, Format::kHtml, warnings), browser),
                    "every colour");
}

}  // namespace
}  // namespace mirzel::testing
