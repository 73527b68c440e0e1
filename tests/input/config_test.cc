// Loading MIRZEL.CFG in-process over the fake host.
#include "input/config.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "failure/failure_message.h"
#include "run/run.h"
#include "state/run_context.h"
#include "support/binary_run.h"
#include "support/expected_bytes.h"
#include "support/failure_stop.h"
#include "support/fake_host.h"

namespace mirzel {
namespace {

namespace ex = testing::expected;
using testing::crlf_lines;
using testing::FakeHost;
using testing::HostOp;

const std::string kCRLF = "\r\n";
// The DOS end-of-file mark. Reading stops at its first occurrence, whatever bytes follow, so the
// cases below put it inside a file to end the data early.
constexpr char kEOF = '\x1a';

std::vector<std::string> header() {
  return {"line one", "line two", "line three", "TOP", "BOTTOM", "X", "OUT.TXT", "OUT.ANS", "nine"};
}

// `n` records: name "net K", log "LOGS\K.LOG", kind "P", two free lines.
std::vector<std::string> with_records(int n) {
  // The result has 9 + 5n lines: 14 for one record, and 64 for eleven, the largest file that
  // loads.
  std::vector<std::string> lines = header();
  for (int k = 0; k < n; ++k) {
    const std::string id = std::to_string(k);
    // The kind is written as std::string because all elements of a braced list in a range-for must
    // have one type, and its neighbours are already strings.
    for (const std::string& l :
         {"net " + id, "LOGS\\" + id + ".LOG", std::string("P"), "free a" + id, "free b" + id}) {
      lines.push_back(l);
    }
  }
  return lines;
}

// `host` must stay declared before `state`: members are built in declaration order, and `state` is
// constructed from a reference to the host.
struct Loaded {
  FakeHost host;
  RunContext state{host};
  Configuration cfg;
  std::optional<FailureCode> stop;
};

// Puts `cfg` as MIRZEL.CFG (when given) and runs load_cfg.
void load(Loaded& l, const std::optional<std::string>& cfg) {
  // With no value nothing is put on the host, so a test can first prepare it in its own way, for
  // example with a directory of that name.
  if (cfg) l.host.put_file(kConfigName, *cfg);
  // The assignment happens only if load_cfg returns. After a stop `cfg` is still
  // default-constructed, and `stop` holds the code.
  l.stop = testing::stop_of(l.state, [&] { l.cfg = load_cfg(l.state); });
}

TEST(LoadCfg, FieldsAreStoredByteForByte) {
  // Nineteen lines: the nine of the header and two records of five. The second record is three
  // empty fields and the free lines "x" and "y", so it must count as an entry although its fields
  // are empty.
  const std::vector<std::string> lines = {
      "  free 1 \t",
      "",
      "free 3",
      "  Top text, lower case  ",
      "\tbottom \xdb\xb0\xb1\xb2 ",
      " i",
      "bulletin one.txt ",
      " c:\\Bbs\\two.ans",
      "",
      " Harbor Net ",
      "logs\\harbor.log ",
      "p",
      "",
      "",
      "",
      "",
      "",
      "x",
      "y",
  };
  Loaded l;
  load(l, crlf_lines(lines));
  ASSERT_EQ(l.stop, std::nullopt) << l.host.console;
  const RunConfig& c = l.cfg.run_config;
  EXPECT_EQ(c.top_text, lines[3]);
  EXPECT_EQ(c.bottom_text, lines[4]);
  EXPECT_EQ(c.style_letter, lines[5]);
  EXPECT_EQ(c.bulletin_path_1, lines[6]);
  EXPECT_EQ(c.bulletin_path_2, lines[7]);
  const NetTable& t = l.cfg.net_table;
  ASSERT_EQ(t.count, 2);
  EXPECT_EQ(t.entries[0].net_name, lines[9]);
  EXPECT_EQ(t.entries[0].log_path, lines[10]);
  EXPECT_EQ(t.entries[0].log_kind, lines[11]);
  // Empty lines are values like any other.
  EXPECT_EQ(t.entries[1].net_name, "");
  EXPECT_EQ(t.entries[1].log_path, "");
  EXPECT_EQ(t.entries[1].log_kind, "");
  // Slots past `count` hold empty strings too, so only `count` tells an empty record from an
  // unused slot.
  for (int k = 2; k < kNetSlots; ++k) {
    EXPECT_EQ(t.entries[k].net_name, "") << k;
    EXPECT_EQ(t.entries[k].log_path, "") << k;
    EXPECT_EQ(t.entries[k].log_kind, "") << k;
  }
  // File 1, default sharing, opened once, read only, closed again; nothing
  // on the console.
  ASSERT_EQ(l.host.count(HostOp::kOpenRead), 1u);
  EXPECT_EQ(l.host.calls.at(0).path, kConfigName);
  EXPECT_EQ(l.host.read_sharing.at(0), Sharing::kDefault);
  EXPECT_EQ(l.state.files().state(1), SlotState::kClosed);
  EXPECT_EQ(l.host.open_handles(), 0u);
  EXPECT_TRUE(l.host.opened_for_writing.empty());
  EXPECT_EQ(l.host.console, "");
}

// The whole run on the fake host: each field reaches the bulletin as the
// file holds it, spaces and all, and each log line is echoed as read.
TEST(LoadCfg, FieldsReachTheBulletinAsWritten) {
  const std::vector<std::string> lines = {
      "",
      "",
      "",
      "  Top text, lower case  ",
      " Bottom\t",
      "i",
      "OUT.TXT",
      "",
      "",
      " Harbor net ",
      "LOGS\\0.LOG",
      "p",
      "",
      "",  //
      "lake",
      "LOGS/R.LOG",
      "r",
      "",
      "",
  };
  FakeHost host;
  host.put_file(kConfigName, crlf_lines(lines));
  // The configuration names this log with a backslash and the host holds it with a slash, so the
  // run has to map one to the other. The empty first line of the log does not appear in the
  // expected console text.
  host.put_file("LOGS/0.LOG", "\r\nMail run Mon Dec 21 02:00:07 2026\r\n");
  host.put_file("LOGS/R.LOG", "Run at 2026-12-21 02:31!\r\n");
  EXPECT_EQ(exit_outcome(run_program(host)).status, 0) << host.console;
  // The pads centre each text on column 38: the name of 12 characters gets 38 - 6 = 32, its date
  // of 24 gets 26, "lake" gets 36 and the date of 16 gets 30. The spaces around " Harbor net "
  // count in its length; trimmed, it would get 33.
  EXPECT_EQ(host.file("OUT.TXT"),
            ex::bulletin(Style::kI, lines[3], lines[4],
                         {{ex::sp(32) + lines[9], ex::sp(26) + "Mon Dec 21 02:00:07 2026"},
                          {ex::sp(36) + lines[14], ex::sp(30) + "2026-12-21 02:31"}}));
  ASSERT_TRUE(ex::starts_with_banner(host.console)) << host.console;
  EXPECT_EQ(host.console.substr(ex::kBannerBytes),
            "Mail run Mon Dec 21 02:00:07 2026\r\nRun at 2026-12-21 02:31!\r\n");
}

// The account of a failed load names the line it met: the one a read was
// at, or the one the table bound refused; 0 for the open.
TEST(LoadCfg, AFailureNamesItsLine) {
  struct LineCase {
    const char* what;
    std::optional<std::string> cfg;
    int line;
  };
  const std::string one = crlf_lines(with_records(1));
  const LineCase cases[] = {
      {"no file", std::nullopt, 0},
      {"empty file", "", 1},
      {"eight lines", crlf_lines({"1", "2", "3", "4", "5", "6", "7", "8"}), 9},
      {"an empty line after a record", one + kCRLF, 16},
      {"a 65th line", crlf_lines(with_records(11)) + kCRLF, 65},
      {"line 3 too long to hold", crlf_lines({"1", "2", std::string(40000, 'x')}), 3},
  };
  for (const LineCase& c : cases) {
    Loaded l;
    load(l, c.cfg);
    // An assertion, since the next two lines dereference the pointer.
    ASSERT_NE(l.state.account().failure(), nullptr) << c.what;
    EXPECT_EQ(l.state.account().failure()->config_line, c.line) << c.what;
    EXPECT_EQ(l.state.account().failure()->role, FileRole::kConfig) << c.what;
    EXPECT_FALSE(l.state.account().config_loaded) << c.what;
  }
}

TEST(LoadCfg, TableInFileOrder) {
  // The smallest table and the largest, each with a neighbour: no records at all is a complete
  // file, and eleven fill the 64 lines.
  for (const int n : {0, 1, 10, 11}) {
    Loaded l;
    load(l, crlf_lines(with_records(n)));
    ASSERT_EQ(l.stop, std::nullopt) << n << " records";
    EXPECT_EQ(l.cfg.net_table.count, n);
    for (int k = 0; k < n; ++k) {
      EXPECT_EQ(l.cfg.net_table.entries[k].net_name, "net " + std::to_string(k)) << k;
      EXPECT_EQ(l.cfg.net_table.entries[k].log_path, "LOGS\\" + std::to_string(k) + ".LOG");
      EXPECT_EQ(l.cfg.net_table.entries[k].log_kind, "P");
    }
    EXPECT_EQ(l.cfg.run_config.bulletin_path_2, "OUT.ANS") << n << " records";
    EXPECT_EQ(l.host.open_handles(), 0u) << n << " records";
  }
}

struct FileCase {
  std::string name;
  std::string cfg;
  std::optional<FailureCode> stop;  // nothing: loads
  int count;                        // entries when it loads
};

// Prints the name alone; the file text can run to tens of thousands of bytes.
std::ostream& operator<<(std::ostream& os, const FileCase& c) { return os << c.name; }

TEST(LoadCfg, WhereTheFileMayEnd) {
  const std::string nine = crlf_lines(header());
  const std::string one = crlf_lines(with_records(1));
  const std::string full = crlf_lines(with_records(11));
  std::string lf_only;
  for (const std::string& l : with_records(1)) lf_only += l + "\n";
  std::string third_cut = one;
  third_cut.insert(one.find("line three"), 1, kEOF);
  std::string eighth_cut = nine;
  eighth_cut.insert(nine.find("OUT.ANS"), 1, kEOF);
  std::string ninth_cut = nine;
  ninth_cut.insert(nine.find("nine"), 1, kEOF);
  std::string four_lines = crlf_lines(with_records(2));
  // Cuts the fifth line of the second record, leaving 9 + 5 + 4 = 18 lines, the last with its line
  // end.
  four_lines.resize(four_lines.rfind("free b1"));
  std::string no_end = one;
  // Drops the final CR LF, two bytes, so the last line is ended by the end of the data.
  no_end.resize(no_end.size() - 2);
  std::string full_no_end = full;
  full_no_end.resize(full_no_end.size() - 2);
  const FileCase cases[] = {
      {"nine lines", nine, std::nullopt, 0},
      {"eleven records", full, std::nullopt, 11},
      {"last line without a line end", no_end, std::nullopt, 1},
      {"last line ended by a lone CR", no_end + "\r", std::nullopt, 1},
      {"1A after the last line end", one + kEOF, std::nullopt, 1},
      {"1A after the last line", no_end + kEOF + "more\r\n", std::nullopt, 1},
      {"1A after eleven records, data after it", full + kEOF + crlf_lines(with_records(1)),
       std::nullopt, 11},
      {"1A after the last of eleven records, a line after it", full_no_end + kEOF + "junk" + kCRLF,
       std::nullopt, 11},
      {"NUL bytes after the last record", one + std::string(4, '\0'), FailureCode::kInputPastEnd,
       0},
      {"empty file", "", FailureCode::kInputPastEnd, 0},
      {"eight lines", crlf_lines({"1", "2", "3", "4", "5", "6", "7", "8"}),
       FailureCode::kInputPastEnd, 0},
      {"1A in line 3", third_cut, FailureCode::kInputPastEnd, 0},
      {"1A in line 8", eighth_cut, FailureCode::kInputPastEnd, 0},
      {"1A at the start of line 9", ninth_cut, FailureCode::kInputPastEnd, 0},
      {"LF line ends", lf_only, FailureCode::kInputPastEnd, 0},
      {"a lone CR, then LF line ends", "a\r" + lf_only, FailureCode::kInputPastEnd, 0},
      {"one empty line after a record", one + kCRLF, FailureCode::kInputPastEnd, 0},
      {"one stray byte after a record", one + "x", FailureCode::kInputPastEnd, 0},
      {"a record of four lines", four_lines, FailureCode::kInputPastEnd, 0},
      {"a 65th line, empty", full + kCRLF, FailureCode::kSubscriptOutOfRange, 0},
      {"a 65th line of one byte", full + "x", FailureCode::kSubscriptOutOfRange, 0},
      {"a twelfth record", crlf_lines(with_records(12)), FailureCode::kSubscriptOutOfRange, 0},
      // Reading the 65th line would fail otherwise: the bound comes first.
      {"a 65th line too long to hold", full + std::string(40000, 'x'),
       FailureCode::kSubscriptOutOfRange, 0},
      {"a line too long to hold", crlf_lines({"1", "2", std::string(40000, 'x')}),
       FailureCode::kOutOfStringSpace, 0},
  };
  for (const FileCase& c : cases) {
    Loaded l;
    load(l, c.cfg);
    EXPECT_EQ(l.stop, c.stop) << c;
    if (!c.stop) {
      EXPECT_EQ(l.host.console, "") << c;
      EXPECT_EQ(l.host.open_handles(), 0u) << c;
      // Every case that loads is built on header(), so these values hold for all of them.
      EXPECT_EQ(l.cfg.run_config.top_text, "TOP") << c;
      EXPECT_EQ(l.cfg.run_config.bottom_text, "BOTTOM") << c;
      ASSERT_EQ(l.cfg.net_table.count, c.count) << c;
      for (int k = 0; k < c.count; ++k) {
        EXPECT_EQ(l.cfg.net_table.entries[k].net_name, "net " + std::to_string(k)) << c;
      }
    } else {
      // The one report is all the load shows.
      EXPECT_TRUE(ex::is_report(l.host.console, std::string(failure_message(*c.stop))))
          << c << ": " << l.host.console;
    }
    // Only the configuration file is opened, only for reading, and it is
    // left as it was.
    EXPECT_EQ(l.host.count(HostOp::kOpenRead), 1u) << c;
    EXPECT_TRUE(l.host.opened_for_writing.empty()) << c;
    // Compares the raw bytes, including whatever stands after an end mark.
    EXPECT_EQ(l.host.file(kConfigName), c.cfg) << c;
  }
}

TEST(LoadCfg, OpenFailures) {
  {
    Loaded l;
    load(l, std::nullopt);
    EXPECT_EQ(l.stop, FailureCode::kFileNotFound);
  }
  {
    Loaded l;
    // Only the lower-case name exists here; `load` gets no text, so it does not add the upper-case
    // one.
    l.host.put_file("mirzel.cfg", crlf_lines(header()));
    load(l, std::nullopt);
    EXPECT_EQ(l.stop, FailureCode::kFileNotFound) << "the name is taken in its exact case";
  }
  {
    Loaded l;
    // A directory of that name is told apart from a missing file by its code.
    l.host.put_directory(kConfigName);
    load(l, std::nullopt);
    EXPECT_EQ(l.stop, FailureCode::kPathFileAccess);
  }
}

}  // namespace
}  // namespace mirzel
