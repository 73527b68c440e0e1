// mirzel-view's translation, case by case, and the program's arguments,
// files and standard input.
#include "view/view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/binary_run.h"
#include "support/tool_run.h"
#include "view/cp437.h"

namespace mirzel::testing {
namespace {

constexpr char kReset[] = "\x1b[0m";

TEST(ViewColour, AttributesAsSgr) {
  struct Row {
    unsigned attribute;
    std::string sgr;
  };
  // PC colour 1 is blue and 4 red; ECMA-48 has them the other way round.
  const Row rows[] = {
      {0x0F, "\x1b[0;1;37;40m"},    // bright white on black
      {0x07, "\x1b[0;37;40m"},      // grey on black
      {0x79, "\x1b[0;1;34;47m"},    // bright blue on grey
      {0x03, "\x1b[0;36;40m"},      // cyan on black
      {0x14, "\x1b[0;31;44m"},      // red on blue
      {0x62, "\x1b[0;32;43m"},      // green on brown
      {0x8E, "\x1b[0;1;5;33;40m"},  // yellow on black, blinking
      {0xF0, "\x1b[0;5;30;47m"},    // black on grey, blinking
  };
  for (const Row& row : rows) {
    EXPECT_EQ(sgr_of_attribute(row.attribute), row.sgr) << std::hex << row.attribute;
  }
}

TEST(ViewRender, CodesSequencesAndText) {
  Cp437 cp437;
  ASSERT_TRUE(cp437.ok());
  struct Row {
    const char* name;
    std::string in;
    std::string colour;  // with colour, the reset at the end left out
    std::string plain;
  };
  const Row rows[] = {
      {"code", "@X0Fab", "\x1b[0;1;37;40mab", "ab"},
      {"two codes", "@X79x@X07", "\x1b[0;1;34;47mx\x1b[0;37;40m", "x"},
      {"lower-case x is text", "@x0Fab", "@x0Fab", "@x0Fab"},
      {"lower-case digit is text", "@X0fab", "@X0fab", "@X0fab"},
      {"not hex", "@X0G", "@X0G", "@X0G"},
      {"cut short", "ab@X0", "ab@X0", "ab@X0"},
      {"half blocks", "\xdc\xdf\xdb", "\xe2\x96\x84\xe2\x96\x80\xe2\x96\x88",
       "\xe2\x96\x84\xe2\x96\x80\xe2\x96\x88"},
      {"accents", "\x82\x81", "\xc3\xa9\xc3\xbc", "\xc3\xa9\xc3\xbc"},
      {"line ends", "a\r\n\n\rb", "a\r\n\n\rb", "a\r\n\n\rb"},
      {"cursor forward", "\x1b[16Cx", "\x1b[16Cx", std::string(16, ' ') + "x"},
      {"cursor forward of one", "\x1b[Cx", "\x1b[Cx", " x"},
      {"rendition", "\x1b[0;36m\xdf\x1b[40m", "\x1b[0;36m\xe2\x96\x80\x1b[40m", "\xe2\x96\x80"},
      {"two-byte escape",
       "\x1b"
       "cx",
       "\x1b"
       "cx",
       "x"},
      {"escape cut short", "x\x1b[1", "x\x1b[1", "x"},
      {"empty", "", "", ""},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(render(row.in, true, cp437), row.colour + kReset) << row.name;
    EXPECT_EQ(render(row.in, false, cp437), row.plain) << row.name;
  }
}

TEST(ViewProgram, FilesStandardInputAndColour) {
  TempDir dir;
  dir.write("x.asc", "@X0Fhi\xdc\r\n");
  const std::string coloured = "\x1b[0;1;37;40mhi\xe2\x96\x84\r\n" + std::string(kReset);
  const std::string plain = "hi\xe2\x96\x84\r\n";
  struct Row {
    std::vector<std::string> args;
    std::string input;
    std::string out;
  };
  const Row rows[] = {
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
  };
  for (const Row& row : rows) {
    std::vector<std::string> argv{view_binary()};
    argv.insert(argv.end(), row.args.begin(), row.args.end());
    CommandOptions options;
    options.input = row.input;
    const CommandResult r = run_command(argv, options);
    const std::string name = ::testing::PrintToString(row.args);
    EXPECT_EQ(r.status, 0) << name << r.err;
    EXPECT_EQ(r.out, row.out) << name;
  }
}

TEST(ViewProgram, ErrorsAndUsage) {
  TempDir dir;
  dir.write("x.asc", "ok");
  struct Row {
    std::vector<std::string> args;
    int status;
    std::string out, err;
  };
  const Row rows[] = {
      {{"--color=never", dir.at("missing.asc"), dir.at("x.asc")},
       1,
       "ok",
       "mirzel-view: " + dir.at("missing.asc") + ": No such file or directory\n"},
      {{"--color=never", dir.path()}, 1, "", "mirzel-view: " + dir.path() + ": Is a directory\n"},
      {{"--color=sometimes"},
       2,
       "",
       "mirzel-view: --color takes auto, always or never (see mirzel-view --help)\n"},
      {{"-x"}, 2, "", "mirzel-view: unknown option -x (see mirzel-view --help)\n"},
      {{"--version"}, 0, "mirzel-view 1.0\n", ""},
  };
  for (const Row& row : rows) {
    std::vector<std::string> argv{view_binary()};
    argv.insert(argv.end(), row.args.begin(), row.args.end());
    const CommandResult r = run_command(argv);
    const std::string name = ::testing::PrintToString(row.args);
    EXPECT_EQ(r.status, row.status) << name;
    EXPECT_EQ(r.out, row.out) << name;
    EXPECT_EQ(r.err, row.err) << name;
  }
  const CommandResult help = run_command({view_binary(), "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: mirzel-view [--color[=WHEN]] [FILE...]\n", 0), 0u);
}

}  // namespace
}  // namespace mirzel::testing
