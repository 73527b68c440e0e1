// A board's user may plant a name that holds terminal commands, and a
// sysop hands it to a tool run as root (`mirzel-view *.ans`, a board's
// directory, a link the stamp meets). Each tool's errors (standard error)
// and mirzel-check's findings (standard output) spell out every control,
// whether the stream is a terminal or not: they are read by people, and a
// journal or a mail of cron's output reaches a terminal later. The name is
// still told, spelled.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "support/binary_run.h"
#include "support/tool_run.h"

namespace mirzel::testing {
namespace {

const struct {
  const char* what;
  std::string name;
  std::string shown;
} kNames[] = {
    {"OSC 52 (sets the clipboard)", "a\x1b]52;c;SGk=\x07z", "a^[]52;c;SGk=^Gz"},
    {"CSI", "a\x1b[2J\x1b[31mz", "a^[[2J^[[31mz"},
    {"C1 bytes (CSI, OSC, ST)",
     "a\x9b"
     "2J\x9d"
     "0;x\x9cz",
     "aM-^[2JM-^]0;xM-^\\z"},
    {"DEL", "a\x7fz", "a^?z"},
    {"C1 in UTF-8 (CSI)",
     "a\xc2\x9b"
     "2Jz",
     "aM-^[2Jz"},
};

// What a terminal that reads UTF-8, or C1 as bytes, would act on: a C0
// control but TAB and LF (the line ends of the streams), DEL, a byte of
// 0x80 to 0x9F, and U+0080 to U+009F (C2 80 to C2 9F). The tools' texts
// here are ASCII but for the names, so any such byte is a fault.
std::string controls_in(const std::string& text) {
  std::string found;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    const bool c1_utf8 = b == 0xC2 && next >= 0x80 && next < 0xA0;
    if ((b < 0x20 && b != '\t' && b != '\n') || (b >= 0x7F && b < 0xA0) || c1_utf8) {
      found += "byte " + std::to_string(b) + " at " + std::to_string(i) + "; ";
    }
  }
  return found;
}

// One use of a tool in the scratch directory `dir`, with `name` planted
// where it says.
struct Use {
  const char* what;
  std::function<std::vector<std::string>(const TempDir& dir, const std::string& name)> argv;
};

const Use kUses[] = {
    {"mirzel-view FILE, missing",
     [](const TempDir&, const std::string& name) {
       return std::vector<std::string>{view_binary(), name};
     }},
    {"mirzel-view FILE, its warnings",
     [](const TempDir& dir, const std::string& name) {
       // An OSC that no ST ends: the view warns, naming the file.
       dir.write(name, "Mail run complete \x1b]0;x\r\nnext line\r\n");
       return std::vector<std::string>{view_binary(), name};
     }},
    {"mirzel-view -o OUT in a missing directory",
     [](const TempDir& dir, const std::string& name) {
       dir.write("in.ans", "a bulletin\r\n");
       return std::vector<std::string>{view_binary(), "-o", name + "/out.txt", "in.ans"};
     }},
    {"mirzel-view, an unknown option",
     [](const TempDir&, const std::string& name) {
       return std::vector<std::string>{view_binary(), "--" + name};
     }},
    {"mirzel-check DIRECTORY, missing",
     [](const TempDir&, const std::string& name) {
       return std::vector<std::string>{check_binary(), name};
     }},
    {"mirzel-check DIRECTORY, its findings",
     [](const TempDir& dir, const std::string& name) {
       // A board whose log is missing: an error of its MIRZEL.CFG, named
       // by the directory given.
       EXPECT_EQ(mkdir(dir.at(name).c_str(), 0755), 0);
       dir.write(name + "/MIRZEL.CFG",
                 config_bytes("top", "bottom", "I", "out.asc", "", {{"Net", "net.log", "P"}}));
       return std::vector<std::string>{check_binary(), name};
     }},
    {"mirzel-check --user NAME",
     [](const TempDir&, const std::string& name) {
       return std::vector<std::string>{check_binary(), "--user", name};
     }},
    {"mirzel-check --max-age",
     [](const TempDir&, const std::string& name) {
       return std::vector<std::string>{check_binary(), "--max-age=" + name};
     }},
    {"mirzel-stamp LOG in a missing directory",
     [](const TempDir&, const std::string& name) {
       return std::vector<std::string>{stamp_binary(), name + "/net.log"};
     }},
    {"mirzel-stamp LOG ending in a slash",
     [](const TempDir&, const std::string& name) {
       return std::vector<std::string>{stamp_binary(), name + "/"};
     }},
    {"mirzel-stamp LOG, a link's target",
     [](const TempDir& dir, const std::string& name) {
       EXPECT_EQ(symlink(name.c_str(), dir.at("net.log").c_str()), 0);
       return std::vector<std::string>{stamp_binary(), "net.log"};
     }},
    {"mirzel-stamp --board DIRECTORY, missing",
     [](const TempDir&, const std::string& name) {
       return std::vector<std::string>{stamp_binary(), "--board", name};
     }},
    {"mirzel-stamp --at",
     [](const TempDir&, const std::string& name) {
       return std::vector<std::string>{stamp_binary(), "--at", name, "net.log"};
     }},
};

TEST(HostileNames, NoToolShowsAControlOfAName) {
  for (const Use& use : kUses) {
    for (const auto& n : kNames) {
      const std::string label = std::string(use.what) + ", " + n.what;
      TempDir dir;
      const CommandResult r = run_command(use.argv(dir, n.name), in_dir(dir.path()));
      ASSERT_FALSE(r.timed_out) << label;
      EXPECT_EQ(r.signal, 0) << label;
      EXPECT_EQ(controls_in(r.err), "") << label << "\n" << r.err;
      EXPECT_EQ(controls_in(r.out), "") << label << "\n" << r.out;
      EXPECT_NE((r.out + r.err).find(n.shown), std::string::npos) << label << "\n"
                                                                  << r.out << r.err;
    }
  }
}

}  // namespace
}  // namespace mirzel::testing
