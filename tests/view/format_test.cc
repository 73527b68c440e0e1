// Every form read back by its own reader gives the screen it was written
// from: the example bulletins of style X and of style A's ANSI file, every
// colour, and text that a form would read as one of its codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/tool_run.h"
#include "view/decoders.h"
#include "view/view.h"

namespace mirzel::testing {
namespace {

constexpr const char* kFormats[] = {"ansi", "utf8", "pipe", "ctrl-a", "html", "text"};

// Without colour, only the characters are compared.
Grid characters_of(Grid grid) {
  for (Row& row : grid) {
    for (Cell& cell : row) cell.pen = Pen{};
  }
  return grid;
}

Grid as_read_back(Format format, const Grid& grid) {
  return format == Format::kText ? characters_of(grid) : grid;
}

TEST(ViewForms, TheExamplesReadBackAsTheirScreenInEveryForm) {
  TempDir a_dir, x_dir;
  const std::vector<std::string> a_files = run_examples(a_dir);
  const std::vector<std::string> x_files = run_examples(x_dir, "X");
  const Grid x = grid_of(read_bytes(x_files[0]));
  const Grid ansi = grid_of(read_bytes(a_files[1]));
  const Grid plain = grid_of(read_bytes(a_files[0]));
  EXPECT_EQ(grid_difference(x, ansi), "") << "style X against the ANSI file";
  expect_frame(x, "Network  Statistics", true, "style X");
  expect_frame(ansi, "Network  Statistics", true, "the ANSI file");
  expect_frame(plain, "Network Statistics", false, "style I");

  for (const std::string& file : {x_files[0], a_files[1]}) {
    for (const char* name : kFormats) {
      const Format format = *format_named(name);
      const CommandResult r = run_command({view_binary(), std::string("--to=") + name, file});
      const std::string what = file + " as " + name;
      EXPECT_EQ(r.status, 0) << what;
      EXPECT_EQ(r.err, "") << what;
      const Grid back = decode(format, r.out);
      EXPECT_EQ(grid_difference(back, as_read_back(format, x)), "") << what;
      expect_frame(back, "Network  Statistics", format != Format::kText, what);
    }
    // Piped into a pager or a file: LF line ends, no CR, no cursor
    // movement, each row at most 80 columns (the readers check all that).
    const CommandResult colour = run_command({view_binary(), "--color=always", file});
    const Grid coloured = decode_sgr(colour.out, true, "\n");
    EXPECT_EQ(grid_difference(coloured, x), "") << file << " piped, colour";
    expect_frame(coloured, "Network  Statistics", true, file + " piped, colour");
    const CommandResult none = run_command({view_binary(), "--color=never", file});
    EXPECT_EQ(grid_difference(decode_text(none.out, "\n"), characters_of(x)), "")
        << file << " piped";
    EXPECT_EQ(colour.out.find('\r'), std::string::npos);
    EXPECT_EQ(none.out.find('\r'), std::string::npos);
  }
  const CommandResult none = run_command({view_binary(), "--color=never", a_files[0]});
  expect_frame(decode_text(none.out, "\n"), "Network Statistics", false, "style I piped");
}

class NoWarnings final : public Warnings {
 public:
  void cannot_say(std::uint64_t row, int column, std::string_view what) override {
    ADD_FAILURE() << "row " << row << ", column " << column << ": " << what;
  }
};

// All 256 attributes of "@X" codes, each on a letter and on a SPACE.
TEST(ViewForms, EveryColourReadsBack) {
  std::string in;
  for (int attribute = 0; attribute < 256; ++attribute) {
    const char digits[] = "0123456789ABCDEF";
    in += std::string("@X") + digits[attribute >> 4] + digits[attribute & 15] + "x ";
    if (attribute % 40 == 39) in += "\r\n";
  }
  const Grid grid = grid_of(in);
  ASSERT_EQ(grid.size(), 7u);
  for (const char* name : kFormats) {
    const Format format = *format_named(name);
    NoWarnings warnings;
    const std::string out = export_bytes(in, format, warnings);
    EXPECT_EQ(grid_difference(decode(format, out), as_read_back(format, grid)), "") << name;
  }
  NoWarnings none;
  EXPECT_EQ(grid_difference(decode_sgr(terminal_bytes(in, true, none), true, "\n"), grid), "");
}

class KeepWarnings final : public Warnings {
 public:
  void cannot_say(std::uint64_t row, int column, std::string_view what) override {
    said.push_back(std::to_string(row) + ":" + std::to_string(column) + " " + std::string(what));
  }
  std::vector<std::string> said;
};

// Text that a form would read as one of its codes is written so that it
// shows as itself; where the form has no way to say it, a warning names
// the row and column.
TEST(ViewForms, TextThatReadsAsACodeShowsAsItself) {
  struct Case {
    const char* name;
    std::string in;
    const char* format;
    std::vector<std::string> warned;  // row:column of each warning
    std::string in_output;
    std::string not_in_output;
  };
  const Case cases[] = {
      {"a bar and two digits", "a|12b", "pipe", {"1:2"}, "a||0712b", "a|12b"},
      {"two bars and two digits", "||07", "pipe", {"1:2"}, "", ""},
      {"a bar, a digit and a letter", "|1x|", "pipe", {"1:1"}, "||071x|", "|1x"},
      {"a bar and one digit", "x|1", "pipe", {}, "x|1", ""},
      {"a Ctrl-A glyph",
       "\x01N",
       "ctrl-a",
       {},
       "\x01"
       "AN",
       ""},
      {"markup", "<b>&\"", "html", {}, "<div>&lt;b&gt;&amp;&quot;</div>", "<b>"},
      {"an @X code's text, in ANSI", "@X0@X07F", "ansi", {"1:1"}, "", "@X0F"},
      {"an @X code's text, in pipe codes", "@X0@X07F", "pipe", {"1:1"}, "", "@X0F"},
      {"an @X code's text, in Ctrl-A codes", "@X0@X07F", "ctrl-a", {"1:1"}, "", "@X0F"},
      {"a control glyph in ANSI", "a\x0e", "ansi", {"1:2"}, "a?", "\x0e"},
      {"a control glyph in pipe codes", "\r\n\x7f", "pipe", {"2:1"}, "\r\n?", "\x7f"},
      {"a control glyph in Ctrl-A codes", "\x02", "ctrl-a", {"1:1"}, "?", "\x02"},
      {"a control glyph in UTF-8", "\x0e", "utf8", {}, "\xe2\x99\xab", "\x0e"},
  };
  for (const Case& c : cases) {
    const Format format = *format_named(c.format);
    KeepWarnings warnings;
    const std::string out = export_bytes(c.in, format, warnings);
    const Grid grid = grid_of(c.in);
    Grid back = decode(format, out);
    std::vector<std::string> warned;
    for (const std::string& w : warnings.said) {
      warned.push_back(w.substr(0, w.find(' ')));
      // What stands in the place of a glyph the form cannot write.
      const std::size_t colon = w.find(':');
      const std::size_t row = std::stoul(w.substr(0, colon)) - 1;
      const std::size_t column = std::stoul(w.substr(colon + 1)) - 1;
      if (back.size() > row && back[row][column].ch == '?')
        back[row][column].ch = grid[row][column].ch;
    }
    EXPECT_EQ(warned, c.warned) << c.name;
    EXPECT_EQ(grid_difference(back, grid), "") << c.name << "\n" << out;
    EXPECT_NE(out.find(c.in_output), std::string::npos) << c.name << "\n" << out;
    if (!c.not_in_output.empty()) {
      EXPECT_EQ(out.find(c.not_in_output), std::string::npos) << c.name << "\n" << out;
    }
    // mirzel-view reads "@X" codes itself: its own ANSI file shows the
    // same screen again.
    if (format == Format::kAnsi && warnings.said.empty()) {
      EXPECT_EQ(grid_difference(grid_of(out), grid), "") << c.name;
    }
  }
}

TEST(ViewForms, TheProgramNamesWhatItCannotWrite) {
  CommandOptions options;
  options.input = "a|12b\r\n\x0e";
  const CommandResult r = run_command({view_binary(), "--to=pipe"}, options);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "mirzel-view: standard input: row 1, column 2: \"|12\" reads as a code of Mystic, "
            "ENiGMA, WWIV and Renegade-style hosts (|07 sets the colour); written with a colour "
            "code that changes nothing after its first character, which hosts that read codes "
            "from left to right show as the text\n"
            "mirzel-view: standard input: row 2, column 1: the glyph \xe2\x99\xab (byte 0x0E) is "
            "a control byte to a terminal; written as \"?\"\n");
  options.input = std::string(25, '\x0e');
  const CommandResult many = run_command({view_binary(), "--to=ansi"}, options);
  EXPECT_EQ(many.status, 0);
  EXPECT_EQ(occurrences(many.err, "\n"), 21u) << many.err;
  EXPECT_TRUE(ends_with(many.err, "mirzel-view: standard input: 5 more warnings\n")) << many.err;
}

}  // namespace
}  // namespace mirzel::testing
