// A log line is echoed on a terminal with every control byte spelled out,
// so that a log written by a remote system can show but never command the
// sysop's terminal; redirected, the echo is the log's bytes exactly.
#include <gtest/gtest.h>

#include <string>

#include "host/console_text.h"
#include "support/binary_run.h"
#include "support/fake_host.h"

namespace mirzel::testing {
namespace {

// Hostile ends of log lines: OSC 52 sets the clipboard, OSC 0 the title,
// CSI 6n and CSI c make the terminal answer into the shell's input, CSI as
// one C1 byte (raw and as UTF-8) does the same on terminals that read C1.
const std::string kHostile[] = {
    "done \x1b]52;c;cm0gLXJmIH4K\x07",
    "done \x1b]0;owned\x1b\\",
    "done \x1b[6n\x1b[c",
    "done \x9b"
    "6n",
    "done \xc2\x9b"
    "6n",
    "bell \x07 back \x08 delete \x7f tab \t end",
};

std::string board_with(const TempDir& dir) {
  std::vector<NetRecord> nets;
  for (std::size_t i = 0; i < std::size(kHostile); ++i) {
    // Built piece by piece: g++ 12 at -O3 warns (-Wrestrict) about
    // "L" + std::to_string(i).
    std::string log = "L";
    log += std::to_string(i);
    log += ".LOG";
    dir.write(log, std::string(kHostile[i]).append(kCRLF));
    nets.push_back({"Net", log, "P"});
  }
  const std::string cfg = config_bytes("", "", "I", "OUT.TXT", "", nets);
  dir.write("MIRZEL.CFG", cfg);
  return cfg;
}

TEST(Echo, OnATerminalNoLogByteIsAControl) {
  TempDir dir;
  board_with(dir);
  PtyRun run(dir.path());
  const BinaryResult r = run.finish();
  EXPECT_EQ(r.status, 0) << run.screen();
  std::string screen = run.screen();
  // The program's own screen clear is the one escape sequence on it.
  ASSERT_TRUE(starts_with(screen, kClearScreen)) << screen;
  screen.erase(0, sizeof kClearScreen - 1);
  for (const char c : screen) {
    const unsigned char b = static_cast<unsigned char>(c);
    const bool line_end = c == '\r' || c == '\n';
    EXPECT_TRUE(line_end || c == '\t' || (b >= 0x20 && b != 0x7f && !(b >= 0x80 && b < 0xa0)))
        << "byte " << int{b} << " reached the terminal: " << screen;
  }
  for (const std::string& line : kHostile) {
    EXPECT_NE(screen.find(caret_form(line) + kCRLF), std::string::npos) << caret_form(line);
  }
  EXPECT_NE(screen.find("done ^[]52;c;cm0gLXJmIH4K^G\r\n"), std::string::npos) << screen;
}

TEST(Echo, RedirectedTheLineIsTheLogsBytes) {
  TempDir dir;
  board_with(dir);
  BinaryOptions o;
  o.dir = dir.path();
  const BinaryResult r = run_binary(o);
  EXPECT_EQ(r.status, 0) << r.out;
  std::string expected = banner_bytes();
  for (const std::string& line : kHostile) expected += line + kCRLF;
  EXPECT_EQ(r.out, expected);
}

// The spelling itself, byte by byte, against cat -v's.
TEST(Echo, CaretFormOfEachKindOfByte) {
  struct Row {
    std::string in, out;
  };
  const Row rows[] = {
      {"plain text", "plain text"},
      {std::string("\0", 1), "^@"},
      {"\x01\x1a\x1b\x1f", "^A^Z^[^_"},
      {"\t", "\t"},
      {"\x7f", "^?"},
      {"\x80\x9b\x9f", "M-^@M-^[M-^_"},
      {"\xa0\xdb\xff", "\xa0\xdb\xff"},  // code page 437 glyphs stay
  };
  for (const Row& row : rows) EXPECT_EQ(caret_form(row.in), row.out) << row.out;
}

}  // namespace
}  // namespace mirzel::testing
