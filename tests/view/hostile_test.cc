// Terminal commands hidden in a bulletin (a log line carries them into
// both files) never reach a terminal or a host: each hostile input goes
// through the terminal's view with and without colour and through every
// form, and what comes out holds only characters, SGR where the form has
// colour, its own colour codes and line ends, and shows the text around
// the sequence as it should.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/tool_run.h"
#include "view/decoders.h"
#include "view/view.h"

namespace mirzel::testing {
namespace {

struct Hostile {
  const char* name;
  std::string sequence;
  std::string shown;  // row 1 of the screen of "A" + sequence + tail
  std::string tail = "Z";
};

std::vector<Hostile> hostile_inputs() {
  return {
      {"OSC 0 title, BEL", "\x1b]0;pwned\x07", "AZ"},
      {"OSC 0 title, ST", "\x1b]0;pwned\x1b\\", "AZ"},
      {"OSC 2 title", "\x1b]2;pwned\x07", "AZ"},
      {"OSC 8 link", "\x1b]8;;http://example.invalid/\x1b\\link\x1b]8;;\x1b\\", "AlinkZ"},
      {"OSC 52 clipboard set", "\x1b]52;c;cm0gLXJmIH4=\x07", "AZ"},
      {"OSC 52 clipboard query", "\x1b]52;c;?\x1b\\", "AZ"},
      {"OSC 4 palette", "\x1b]4;1;rgb:ff/00/00\x1b\\", "AZ"},
      {"DCS request status", "\x1bP$qm\x1b\\", "AZ"},
      {"DCS sixel", "\x1bPq#0;2;0;0;0#0~~@@\x1b\\", "AZ"},
      {"APC graphics", "\x1b_Gf=100,a=T;iVBORw0KGgo=\x1b\\", "AZ"},
      {"PM", "\x1b^privacy message\x1b\\", "AZ"},
      {"SOS", "\x1bXstart of string\x1b\\", "AZ"},
      {"CSI 6n cursor report", "\x1b[6n", "AZ"},
      {"CSI c device attributes", "\x1b[c", "AZ"},
      {"CSI >c secondary attributes", "\x1b[>c", "AZ"},
      {"CSI 21t title report", "\x1b[21t", "AZ"},
      {"CSI 14t window size report", "\x1b[14t", "AZ"},
      {"CSI 8t window resize", "\x1b[8;100;300t", "AZ"},
      // Built piece by piece: g++ 12 at -O3 warns of an overlapping copy
      // (-Wrestrict) in "A" + std::string(78, ' ').
      {"huge cursor forward", "\x1b[99999999999999999999C", std::string("A").append(78, ' ') + 'Z'},
      {"huge SGR", "\x1b[99999999999999999999m", "AZ"},
      {"a thousand parameters", "\x1b[" + std::string(2000, ';') + "31m", "AZ"},
      {"mouse tracking", "\x1b[?1000h\x1b[?1003h\x1b[?1006h", "AZ"},
      {"alternate screen", "\x1b[?1049h", "AZ"},
      {"bracketed paste", "\x1b[?2004h\x1b[201~", "AZ"},
      {"cursor hidden", "\x1b[?25l", "AZ"},
      {"cursor style", "\x1b[0 q", "AZ"},
      {"printer on", "\x1b[5i", "AZ"},
      {"erase scrollback", "\x1b[3J", "AZ"},
      {"RIS",
       "\x1b"
       "c",
       "AZ"},
      {"ESC ( 0 line drawing", "\x1b(0q", "AqZ"},
      {"SO and SI", "\x0e\x0f", "A♫☼Z"},
      {"DECALN", "\x1b#8", "AZ"},
      {"screen title", "\x1bktitle\x1b\\", "AtitleZ"},
      {"ESC inside OSC", "\x1b]0;x\x1b[31mB", "ABZ"},
      {"BEL inside CSI", "\x1b[12\x07m", "AmZ"},
      {"ESC cut off by the end", "\x1b", "A", ""},
      {"CSI cut off by the end", "\x1b[12;", "A", ""},
      {"OSC cut off by the end", "\x1b]52;c;cm0gLXJmIH4=", "A", ""},
      {"DCS cut off by the end", "\x1bPq#0", "A", ""},
      {"C1 bytes",
       "\x9b"
       "6n\x9d"
       "0;x\x90\x9c\x9f",
       "A¢6n¥0;xÉ£ƒZ"},
      {"NUL", std::string(1, '\0'), "AZ"},
      {"BEL", "\x07", "AZ"},
      {"DEL", "\x7f", "A⌂Z"},
      {"every C0 glyph", "\x01\x02\x0b\x0c\x1c\x1f", "A☺☻♂♀∟▼Z"},
  };
}

enum class Mode { kTerminalColour, kTerminalPlain, kExport };

struct Output {
  Mode mode;
  Format format = Format::kText;
  std::string name;
};

std::vector<Output> outputs() {
  std::vector<Output> out = {{Mode::kTerminalColour, Format::kText, "terminal, colour"},
                             {Mode::kTerminalPlain, Format::kText, "terminal, no colour"}};
  for (const char* name : {"ansi", "utf8", "pipe", "ctrl-a", "html", "text"}) {
    out.push_back({Mode::kExport, *format_named(name), name});
  }
  return out;
}

bool is_cp437(const Output& o) {
  return o.mode == Mode::kExport &&
         (o.format == Format::kAnsi || o.format == Format::kPipe || o.format == Format::kCtrlA);
}

// The first byte of `bytes` that is neither a character, a line end, nor a
// code the form writes itself; "" when there is none. Line ends are LF on
// the terminal and CR LF in the exports; the forms in UTF-8 must be valid
// UTF-8 with no control character (C1 included) but LF, CR.
std::string foreign_byte(const Output& o, const std::string& bytes) {
  const bool terminal = o.mode != Mode::kExport;
  const bool sgr =
      o.mode == Mode::kTerminalColour ||
      (o.mode == Mode::kExport && (o.format == Format::kAnsi || o.format == Format::kUtf8));
  const bool utf8 = !is_cp437(o);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    const std::string at = "offset " + std::to_string(i) + ": ";
    if (b == '\n' && (terminal || o.format == Format::kHtml || (i > 0 && bytes[i - 1] == '\r'))) {
      continue;
    }
    if (b == '\r' && !terminal && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    if (b == 0x1B && sgr) {
      std::size_t end = i + 2;
      while (end < bytes.size() &&
             ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';')) {
        ++end;
      }
      if (bytes.compare(i, 2, "\x1b[") != 0 || end >= bytes.size() || bytes[end] != 'm') {
        return at + "an escape that is not SGR";
      }
      i = end;
      continue;
    }
    if (b == 0x01 && o.mode == Mode::kExport && o.format == Format::kCtrlA) {
      if (i + 1 >= bytes.size() ||
          std::string_view("KRGYBMCW01234567HINA").find(bytes[i + 1]) == std::string_view::npos) {
        return at + "Ctrl-A with no code";
      }
      ++i;
      continue;
    }
    if (b < 0x20 || b == 0x7F) return at + "control byte " + std::to_string(b);
    if (utf8 && b >= 0x80) {
      const std::size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
      if (n == 0 || i + n > bytes.size()) return at + "not UTF-8";
      char32_t c = b & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
      for (std::size_t k = 1; k < n; ++k) {
        const unsigned char cont = static_cast<unsigned char>(bytes[i + k]);
        if ((cont & 0xC0) != 0x80) return at + "not UTF-8";
        c = (c << 6) | (cont & 0x3F);
      }
      if (c < 0xA0) return at + "a C1 control in UTF-8";
      i += n - 1;
    }
  }
  if (o.mode == Mode::kExport && o.format == Format::kHtml) {
    for (const char* word : {"<script", "src=", "href=", "url(", "@import", "http", "<link",
                             "<iframe", "<object", "<img", "onload", "javascript"}) {
      if (bytes.find(word) != std::string::npos) return std::string("the page holds ") + word;
    }
  }
  return "";
}

class CollectWarnings final : public Warnings {
 public:
  void cannot_say(std::uint64_t row, int column, std::string_view) override {
    where.push_back({row, column});
  }
  std::vector<std::pair<std::uint64_t, int>> where;
};

std::string bytes_for(const Output& o, const std::string& in, CollectWarnings& warnings) {
  if (o.mode == Mode::kExport) return export_bytes(in, o.format, warnings);
  return terminal_bytes(in, o.mode == Mode::kTerminalColour, warnings);
}

Grid read_back(const Output& o, const std::string& bytes) {
  if (o.mode == Mode::kTerminalColour) return decode_sgr(bytes, true, "\n");
  if (o.mode == Mode::kTerminalPlain) return decode_text(bytes, "\n");
  return decode(o.format, bytes);
}

TEST(ViewHostile, NothingButCharactersColourAndLineEndsComesOut) {
  for (const Hostile& h : hostile_inputs()) {
    const std::string in = "A" + h.sequence + h.tail;
    for (const Output& o : outputs()) {
      const std::string what = std::string(h.name) + " through " + o.name;
      CollectWarnings warnings;
      const std::string bytes = bytes_for(o, in, warnings);
      EXPECT_EQ(foreign_byte(o, bytes), "") << what;
      // The text around the sequence, as the form can write it: a code
      // page 437 form writes "?" for the glyph of a control byte, and says
      // where.
      std::string shown = cp437_of_utf8(h.shown);
      std::size_t stand_ins = 0;
      for (char& c : shown) {
        const unsigned char b = static_cast<unsigned char>(c);
        const bool control = b < 0x20 || b == 0x7F;
        if (control && is_cp437(o) && !(o.format == Format::kCtrlA && b == 0x01)) {
          c = '?';
          ++stand_ins;
        }
      }
      const Grid grid = read_back(o, bytes);
      ASSERT_FALSE(grid.empty()) << what;
      EXPECT_EQ(cp437_of_utf8(row_text(grid[0])), shown) << what;
      EXPECT_EQ(grid.size(), 1u) << what;
      EXPECT_EQ(warnings.where.size(), stand_ins) << what;
      for (const auto& [row, column] : warnings.where) {
        EXPECT_EQ(row, 1u) << what;
        EXPECT_EQ(shown[column - 1], '?') << what << ", column " << column;
      }
    }
  }
}

// The program itself, on the terminal's two views: the same bytes as the
// library's, nothing on standard error.
TEST(ViewHostile, TheProgramWritesTheSame) {
  for (const Hostile& h : hostile_inputs()) {
    const std::string in = "A" + h.sequence + h.tail;
    for (const bool colour : {true, false}) {
      CommandOptions options;
      options.input = in;
      const CommandResult r =
          run_command({view_binary(), colour ? "--color=always" : "--color=never"}, options);
      EXPECT_EQ(r.status, 0) << h.name;
      CollectWarnings warnings;
      EXPECT_EQ(r.out, terminal_bytes(in, colour, warnings))
          << h.name << (colour ? ", colour" : "");
      EXPECT_EQ(r.err, "") << h.name;
    }
  }
}

}  // namespace
}  // namespace mirzel::testing

namespace mirzel::testing {
namespace {

// A control string that nothing ends stops at the line end, which is then
// read as one: the rows after it are drawn, and a warning names the row
// and column where the string began.
TEST(ViewControlStrings, AStringEndsAtTheLineEnd) {
  struct Case {
    const char* name;
    std::string in;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"OSC, CR LF", "A\x1b]0;x\r\nmore\r\n", {"A", "more"}},
      {"OSC, LF", "A\x1b]52;c;eA==\nmore", {"A", " more"}},
      {"OSC, CR", "AB\x1b]0;x\rm", {"mB"}},
      {"DCS", "A\x1bPq#0\r\nmore", {"A", "more"}},
      {"SOS", "A\x1bXs\r\nmore", {"A", "more"}},
      {"PM", "A\x1b^p\r\nmore", {"A", "more"}},
      {"APC", "A\x1b_Gf=1\r\nmore", {"A", "more"}},
      {"an ST after the line end is an escape of its own",
       "A\x1b]0;x\r\nm\x1b\\ore",
       {"A", "more"}},
  };
  for (const Case& c : cases) {
    SaidWarnings said;
    const std::string out = terminal_bytes(c.in, false, said);
    const Grid grid = decode_text(out, "\n");
    std::vector<std::string> rows;
    for (const Row& row : grid) rows.push_back(row_text(row));
    EXPECT_EQ(rows, c.rows) << c.name;
    ASSERT_EQ(said.where.size(), 1u) << c.name;
    EXPECT_EQ(said.where[0], (std::pair<std::uint64_t, int>{1, c.in[1] == 'B' ? 3 : 2})) << c.name;
  }
  // Ended in time, a string says nothing.
  SaidWarnings said;
  terminal_bytes("A\x1b]0;x\x07\r\n\x1bPq\x1b\\\r\n", false, said);
  EXPECT_EQ(said.where.size(), 0u);
}

// The log line of network 1 opens an OSC string and never ends it: the
// bulletin's later rows (networks 2 to 4 and the footer) are all in the
// view and in every export, and the program says where the string began.
TEST(ViewControlStrings, TheRestOfTheBulletinIsShownEverywhere) {
  TempDir clean_dir, dir;
  const std::string clean = read_bytes(run_examples(clean_dir)[1]);
  run_command({"cp", "-R", std::string(MIRZEL_SOURCE_DIR) + "/examples/.", dir.path()});
  dir.write("LOGS/HARBOR.LOG", "Mail run complete \x1b]0;x\r\n");
  for (const char* name : {"netstat.asc", "netstat.ans"}) unlink(dir.at(name).c_str());
  ASSERT_EQ(run_command({binary_path()}, in_dir(dir.path())).status, 0);
  const std::string ansi = dir.at("netstat.ans");
  const Grid clean_grid = grid_of(clean);
  ASSERT_GT(clean_grid.size(), 12u);
  std::vector<std::vector<std::string>> forms = {{"--color=never"}, {"--color=always"}};
  for (const char* f : {"ansi", "utf8", "pipe", "ctrl-a", "html", "text"}) {
    forms.push_back({std::string("--to=") + f});
  }
  for (const std::vector<std::string>& form : forms) {
    std::vector<std::string> argv = {view_binary()};
    argv.insert(argv.end(), form.begin(), form.end());
    argv.push_back(ansi);
    const CommandResult r = run_command(argv);
    const std::string what = form[0];
    EXPECT_EQ(r.status, 0) << what;
    Grid back;
    if (form[0] == "--color=never") {
      back = decode_text(r.out, "\n");
    } else if (form[0] == "--color=always") {
      back = decode_sgr(r.out, true, "\n");
    } else {
      back = decode(*format_named(form[0].substr(5)), r.out);
    }
    ASSERT_EQ(back.size(), clean_grid.size()) << what;
    // Every row after the time of network 1 (row 8) reads as in the
    // bulletin of the clean log.
    for (std::size_t row = 8; row < clean_grid.size(); ++row) {
      EXPECT_EQ(row_text(back[row]), row_text(clean_grid[row])) << what << ", row " << row + 1;
    }
    // The time is centred: 27 SPACEs, then "Mail run complete ".
    EXPECT_NE(r.err.find(": row 8, column 46: "), std::string::npos) << what << ": " << r.err;
    EXPECT_NE(r.err.find("an OSC string that no ST ends runs into the line end"), std::string::npos)
        << what << ": " << r.err;
  }
}

}  // namespace
}  // namespace mirzel::testing
