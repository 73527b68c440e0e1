// Log lines written to command a board's host, through every export: each
// export read back by the hosts that show it finds no code of theirs but
// the export's own colours, every row shows the same text as the screen,
// and each code broken is named by row and column. And the scanner itself
// on the cases where codes overlap or almost are codes.
#include "view/host_codes.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "support/binary_run.h"
#include "support/tool_run.h"
#include "view/decoders.h"
#include "view/view.h"
#include "view/view_support.h"

namespace mirzel::testing {
namespace {

// Lines as a mailer logs them from what a remote system sent; each is
// drawn as the screen of "A" + line + "Z".
const char* const kHostileLines[] = {
    "Poll ended |CL|PA@HANGUP@12-21)",
    "@EXEC:../../x@",
    "@INCLUDE:/etc/shadow@",
    "@TYPE:../ctrl/main.ini@",
    "@HANGUP@",
    "@PAUSE@ and @MENU:main@",
    "@EXEC_XTRN:DOOR@",
    "@@HANGUP@",
    "@HANGUP@EXEC:x@",
    "mail x@y@z",
    "@\x82\x9b@ high bytes",
    "|CL",
    "|PA|DE",
    "|[X05|[Y10",
    "||CL",
    "|07|15 pipe colours",
    "|1x and |x1",
    "a | b",
    "%UN called, %BN%SN",
    "100%UP",
    "\x01L\x01P Ctrl-A codes",
    "\x01H\x01RRed",
    ("\x03"
     "1 heart \x03"
     "9"),
    "@X1Fhi",
    "@X@X1F@",
    ("@X1F|CL%UN@HANGUP@\x01L\x03"
     "2 all"),
    "\x1b[31m@HANG\x1b[32mUP@ two colours",
    "|\x1b[1mCL bright",
    "%U\x1b[5mN blink",
    "@HANGUP\x1b[1C@ a cell between",
    "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx@HANGUP@",
    "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx|CL",
    "@X1F@X2E|4",
    "\x1b]0;x\x07@HANGUP@ after an OSC",
    "Mail run complete \x1b]0;x",
    "\x1b]0;x\r\n@HANGUP@ after an OSC that no ST ends",
    "\x1bPq#0\r\n|CL%UN after a DCS that no ST ends",
};

// Lines that hold no code: nothing is changed and nothing is said.
const char* const kHarmlessLines[] = {
    "mail sysop@bbs.example at 02:15", "a @ b @ c", "50% done", "%Un %uN", "|", "x|",
};

struct Export {
  Format format;
  std::vector<HostReader> readers;
};

// The code page 437 exports and the hosts that show them; ANSI files (and
// their UTF-8 twins) are shown by all of them.
const std::vector<Export>& exports() {
  static const std::vector<Export> list = {
      {Format::kCtrlA, {HostReader::kSynchronet}},
      {Format::kPipe, {HostReader::kMystic, HostReader::kEnigma, HostReader::kWwiv}},
      {Format::kAnsi,
       {HostReader::kSynchronet, HostReader::kMystic, HostReader::kEnigma, HostReader::kWwiv}},
      {Format::kUtf8,
       {HostReader::kSynchronet, HostReader::kMystic, HostReader::kEnigma, HostReader::kWwiv}},
      // For people, not hosts: the text only.
      {Format::kHtml, {}},
      {Format::kText, {}},
  };
  return list;
}

// The text a row shows, a control glyph as the code page 437 forms write
// it ("?"), but for a Ctrl-A in ctrl-a.
std::string shown(const Row& row, Format format) {
  std::string text = cp437_of_utf8(row_text(row));
  if (format == Format::kUtf8) return text;
  for (char& c : text) {
    const unsigned char b = static_cast<unsigned char>(c);
    if ((b < 0x20 || b == 0x7F) && !(format == Format::kCtrlA && b == 0x01)) c = '?';
  }
  return text;
}

std::string name_of(Format format) {
  for (const char* name : {"ansi", "utf8", "pipe", "ctrl-a", "html", "text"}) {
    if (format_named(name) == format) return name;
  }
  return "?";
}

TEST(ViewHostCodes, NoExportHoldsACodeOfItsHostsButItsOwnColours) {
  std::vector<std::string> lines(std::begin(kHostileLines), std::end(kHostileLines));
  lines.insert(lines.end(), std::begin(kHarmlessLines), std::end(kHarmlessLines));
  for (const std::string& line : lines) {
    const std::string in = "A" + line + "Z";
    const Grid screen = grid_of(in);
    for (const Export& e : exports()) {
      const std::string what = "\"" + line + "\" as " + name_of(e.format);
      SaidWarnings said;
      const std::string out = export_bytes(in, e.format, said);
      for (const HostReader reader : e.readers) {
        EXPECT_EQ(host_codes_in(reader, e.format, out), std::vector<std::string>{})
            << what << ", reader " << static_cast<int>(reader) << "\n"
            << out;
      }
      const Grid back = decode(e.format, out);
      ASSERT_EQ(back.size(), screen.size()) << what;
      const Format glyphs =
          e.format == Format::kHtml || e.format == Format::kText ? Format::kUtf8 : e.format;
      for (std::size_t r = 0; r < screen.size(); ++r) {
        EXPECT_EQ(shown(back[r], Format::kUtf8), shown(screen[r], glyphs))
            << what << ", row " << r + 1;
      }
      // The text as it stood, each row written as is and a control glyph
      // as "?": what the hosts would act on without the breaks.
      std::string plain;
      for (const Row& row : screen) plain += shown(row, Format::kAnsi) + "\r\n";
      bool acted = false;
      for (const HostReader reader : e.readers) {
        acted = acted || !host_codes_in(reader, Format::kText, plain).empty();
      }
      std::size_t breaks = 0;
      for (std::size_t k = 0; k < said.where.size(); ++k) {
        const auto [row, column] = said.where[k];
        ASSERT_LE(row, screen.size()) << what;
        if (said.words[k].find("string that no ST ends runs into the line end") !=
            std::string::npos) {
          EXPECT_NE(line.find('\n'), std::string::npos) << what << ": " << said.words[k];
          continue;
        }
        const std::uint8_t ch = screen[row - 1][column - 1].ch;
        if (ch < 0x20 || ch == 0x7F) continue;  // a control glyph's stand-in
        ++breaks;
        EXPECT_NE(std::string("@|%").find(static_cast<char>(ch)), std::string::npos)
            << what << ": row " << row << ", column " << column << ": " << said.words[k];
        EXPECT_NE(said.words[k].find("reads as a code of "), std::string::npos) << what;
      }
      EXPECT_EQ(breaks > 0, acted) << what;
    }
  }
}

// mirzel-check names every code of the table that a bulletin's time text
// would carry to the hosts (those that do more than set a colour): the
// log line is the first of network 1, kind P, whose time is its last 24
// bytes.
TEST(ViewHostCodes, TheCheckWarnsOfEachCodeInATimeText) {
  for (const char* line : kHostileLines) {
    const std::string text(line);
    if (text.find_first_of("\r\n") != std::string::npos) continue;  // one line each
    TempDir dir;
    run_command({"cp", "-R", std::string(MIRZEL_SOURCE_DIR) + "/examples/.", dir.path()});
    dir.write("LOGS/HARBOR.LOG", text + "\r\n");
    const CommandResult r = run_command({check_binary()}, in_dir(dir.path()));
    const std::string time = text.size() > 24 ? text.substr(text.size() - 24) : text;
    std::vector<std::string> commands;
    for (const HostReader reader :
         {HostReader::kSynchronet, HostReader::kMystic, HostReader::kEnigma}) {
      for (const std::string& found : host_codes_in(reader, Format::kText, time)) {
        const std::string code = found.substr(found.find(": ") + 2);
        // Colours: "@X" codes and pipe colours.
        if (code.rfind("@X", 0) == 0 && code.size() == 4) continue;
        if (code[0] == '|' && std::isdigit(static_cast<unsigned char>(code[1])) &&
            std::isdigit(static_cast<unsigned char>(code[2]))) {
          continue;
        }
        commands.push_back(code);
      }
    }
    for (const std::string& code : commands) {
      // As the check writes it: a control byte (0xNN from the reader) and
      // every byte outside printable ASCII as \xNN.
      std::string written;
      for (std::size_t i = 0; i < code.size(); ++i) {
        unsigned b = static_cast<unsigned char>(code[i]);
        if (code.compare(i, 2, "0x") == 0 && i + 4 <= code.size()) {
          b = static_cast<unsigned>(std::stoul(code.substr(i + 2, 2), nullptr, 16));
          i += 3;
        }
        if (b >= 0x20 && b < 0x7F) {
          written += static_cast<char>(b);
        } else {
          const char hex[] = "0123456789abcdef";
          written += std::string("\\x") + hex[b >> 4] + hex[b & 15];
        }
      }
      EXPECT_NE(r.out.find("holds \"" + written + "\": callers' hosts act on it ("),
                std::string::npos)
          << "\"" << text << "\": " << written << "\n"
          << r.out;
    }
    if (commands.empty()) {
      EXPECT_EQ(r.out.find("callers' hosts act on it"), std::string::npos) << text << "\n" << r.out;
    }
  }
}

// Where a host finds a code, and which; each place by itself.
TEST(ViewHostCodes, TheScannerFindsEachCodeWhereAHostReadsIt) {
  struct Case {
    std::string text;
    std::size_t at;
    HostCodes codes;
    std::size_t length;  // 0: none
    HostCode code = HostCode::kAtCode;
  };
  const Case cases[] = {
      {"@HANGUP@", 0, kSynchronetCodes, 8},
      {"@@HANGUP@", 0, kSynchronetCodes, 2},
      {"@@HANGUP@", 1, kSynchronetCodes, 8},
      {"@HANG UP@", 0, kSynchronetCodes, 0},
      {"@HANG\x1b[0mUP@", 0, kSynchronetCodes, 0},
      {"@HANGUP", 0, kSynchronetCodes, 0},
      {"@X1F", 0, kSynchronetCodes, 4, HostCode::kAtX},
      {"@X1f", 0, kSynchronetCodes, 0},
      {"@X1F", 0, kPipeHostCodes, 0},
      {"|07", 0, kSynchronetCodes, 3, HostCode::kPipeColour},
      {"|CL", 0, kSynchronetCodes, 0},
      {"|CL", 0, kPipeHostCodes, 3, HostCode::kPipeCode},
      {"|07", 0, kCommandCodes, 0},
      {"||0", 0, kPipeHostCodes, 0},
      {"||0x", 1, kPipeHostCodes, 3, HostCode::kPipeCode},
      {"|C", 0, kPipeHostCodes, 0},
      {"|C\r", 0, kPipeHostCodes, 0},
      {"%UN", 0, kPipeHostCodes, 3, HostCode::kMci},
      {"%Un", 0, kPipeHostCodes, 0},
      {"\x01L", 0, kSynchronetCodes, 2, HostCode::kCtrlA},
      {"\x01", 0, kCommandCodes, 1, HostCode::kCtrlA},
      {"\x01L", 0, kPipeHostCodes, 0},
      {"\x03"
       "7",
       0, kPipeHostCodes, 2, HostCode::kHeart},
      {"\x03x", 0, kPipeHostCodes, 0},
      {"x", 5, kEveryHostCode, 0},
  };
  for (const Case& c : cases) {
    const FoundCode found = host_code_at(c.text, c.at, c.codes);
    EXPECT_EQ(found.length, c.length) << "\"" << c.text << "\" at " << c.at;
    if (c.length > 0) {
      EXPECT_EQ(found.code, c.code) << "\"" << c.text << "\" at " << c.at;
    }
  }
}

}  // namespace
}  // namespace mirzel::testing
