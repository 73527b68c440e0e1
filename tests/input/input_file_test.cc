// The DOS text line reader, driven in-process over the fake host.
#include "input/input_file.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "failure/failure_message.h"
#include "state/run_context.h"
#include "support/failure_stop.h"
#include "support/fake_host.h"

namespace mirzel {
namespace {

using testing::FakeHost;
using testing::Fault;
using testing::HostOp;
using testing::stop_of;

constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr char kNUL = '\0';
constexpr char kEOF = '\x1a';
const std::string kCRLF = {kCR, kLF};
const std::string kLFCR = {kLF, kCR};

constexpr char kPath[] = "TEXT.DAT";
constexpr int kNumber = 2;

std::string bytes(std::initializer_list<std::string> parts) {
  std::string out;
  for (const std::string& p : parts) out += p;
  return out;
}
std::string one(char c) { return std::string(1, c); }

// Shows control bytes so a failing case reads plainly.
std::string shown(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c == '\r') {
      out += "<CR>";
    } else if (c == '\n') {
      out += "<LF>";
    } else if (c == 0) {
      out += "<NUL>";
    } else if (c == 0x1a) {
      out += "<1A>";
    } else {
      out += static_cast<char>(c);
    }
  }
  return out.size() > 80 ? out.substr(0, 40) + "...(" + std::to_string(s.size()) + " bytes)" : out;
}

class Reader {
 public:
  explicit Reader(std::string data, std::size_t block_limit = 0)
      : in(opened(host, state, std::move(data), block_limit)) {}
  std::optional<FailureCode> read(std::string& line) {
    return stop_of(state, [&] { line = read_line(state, in); });
  }
  bool end() { return at_end(state, in); }

  FakeHost host;
  RunContext state{host};
  InputFile in;

 private:
  static InputFile opened(FakeHost& host, RunContext& state, std::string data,
                          std::size_t block_limit) {
    host.put_file(kPath, std::move(data));
    host.block_limit = block_limit;
    return open_input(state, kPath, kNumber, Sharing::kDenyNone, FileRole::kLog);
  }
};

struct LineCase {
  std::string name;
  std::string data;
  std::vector<std::string> lines;
};

std::ostream& operator<<(std::ostream& os, const LineCase& c) {
  return os << c.name << " [" << shown(c.data) << "]";
}

std::vector<LineCase> line_cases() {
  const std::string x = "alpha 1";
  const std::string y = "\xdb\xb0 y\t";
  const std::string long_line(5000, 'L');
  const std::string a511(511, 'a');
  return {
      {"x CR LF y CR LF", bytes({x, kCRLF, y, kCRLF}), {x, y}},
      {"x CR y", bytes({x, one(kCR), y}), {x, y}},
      {"x CR CR LF", bytes({x, one(kCR), kCRLF}), {x, ""}},
      {"x LF y LF", bytes({x, one(kLF), y, one(kLF)}), {bytes({x, one(kLF), y, one(kLF)})}},
      {"x LF CR y CR LF", bytes({x, kLFCR, y, kCRLF}), {bytes({x, kLFCR, y})}},
      {"x LF LF CR y CR",
       bytes({x, one(kLF), kLFCR, y, one(kCR)}),
       {bytes({x, one(kLF), kLFCR, y})}},
      {"x LF NUL CR y", bytes({x, one(kLF), one(kNUL), one(kCR), y}), {bytes({x, one(kLF)}), y}},
      {"x NUL y CR LF", bytes({x, one(kNUL), y, kCRLF}), {x + y}},
      {"x 1A y CR LF", bytes({x, one(kEOF), y, kCRLF}), {x}},
      {"x CR 1A y", bytes({x, one(kCR), one(kEOF), y}), {x}},
      {"x CR LF 1A", bytes({x, kCRLF, one(kEOF)}), {x}},
      {"empty file", "", {}},
      {"1A first", bytes({one(kEOF), x, kCRLF}), {}},
      {"NUL bytes only", std::string(3, kNUL), {""}},
      {"final CR", bytes({x, kCRLF, y, one(kCR)}), {x, y}},
      {"CR LF only", kCRLF, {""}},
      {"CR and LF split by a block", bytes({a511, kCRLF, y}), {a511, y}},
      {"CR ends a block, next begins the line", bytes({a511, one(kCR), y}), {a511, y}},
      {"1A first in the second block",
       bytes({std::string(512, 'b'), one(kEOF), y}),
       {std::string(512, 'b')}},
      {"line of several thousand bytes", bytes({x, kCRLF, long_line, kCRLF, y}), {x, long_line, y}},
      {"longest text",
       bytes({std::string(kMaxText, 'M'), kCRLF, y}),
       {std::string(kMaxText, 'M'), y}},
      {"longest text, NULs not counted",
       bytes({std::string(100, kNUL), std::string(kMaxText, 'N'), one(kNUL), kCRLF}),
       {std::string(kMaxText, 'N')}},
  };
}

// Each case is read twice: with AT.END asked before every line (which must
// cost no data) and with READ.LINE alone; at the end AT.END stays true and
// a further READ.LINE stops the run. Short host reads (a pipe) must not
// change the lines.
TEST(ReadLine, LinesAndEndOfData) {
  for (const std::size_t limit : {std::size_t{0}, std::size_t{1}, std::size_t{7}}) {
    for (const LineCase& c : line_cases()) {
      SCOPED_TRACE(::testing::Message() << c << " block limit " << limit);
      for (const bool ask_end : {true, false}) {
        Reader r(c.data, limit);
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
          if (ask_end) {
            ASSERT_FALSE(r.end()) << "before line " << i;
            ASSERT_FALSE(r.end()) << "asked twice before line " << i;
          }
          std::string line;
          ASSERT_EQ(r.read(line), std::nullopt) << "line " << i;
          EXPECT_EQ(line, c.lines[i]) << "line " << i << ": " << shown(line);
        }
        EXPECT_TRUE(r.end());
        EXPECT_TRUE(r.end());
        std::string line = "untouched";
        EXPECT_EQ(r.read(line), FailureCode::kInputPastEnd);
        EXPECT_EQ(line, "untouched");
        EXPECT_TRUE(r.end());
      }
    }
  }
}

TEST(ReadLine, LongerThanTheLongestTextIsOutOfStringSpace) {
  for (const std::string& tail : {std::string(), kCRLF, std::string(40000, 'x')}) {
    Reader r(std::string(kMaxText + 1, 'M') + tail);
    std::string line;
    EXPECT_EQ(r.read(line), FailureCode::kOutOfStringSpace) << "tail of " << tail.size();
  }
  // The limit is on the line, not on the file: lines before it are whole.
  Reader r(bytes({"short", kCRLF, std::string(kMaxText + 1, 'M'), kCRLF}));
  std::string line;
  ASSERT_EQ(r.read(line), std::nullopt);
  EXPECT_EQ(line, "short");
  EXPECT_EQ(r.read(line), FailureCode::kOutOfStringSpace);
  EXPECT_NE(r.host.console.find("Out of string space"), std::string::npos) << r.host.console;
}

// One host read per block of 512 bytes, each asking for a whole block, and
// one more that finds the physical end.
TEST(ReadLine, OneHostReadPerBlock) {
  for (const std::size_t n : {0u, 1u, 2u, 511u, 512u, 513u, 1024u, 1500u, 5000u, 40000u}) {
    std::string data;
    while (data.size() < n) data += (data.size() % 61 == 59) ? kCR : 'd';
    data.resize(n);
    Reader r(data);
    std::string line;
    while (!r.end()) ASSERT_EQ(r.read(line), std::nullopt) << n << " bytes";
    const std::size_t reads = r.host.count(HostOp::kRead);
    EXPECT_LE(reads, (n + 511) / 512 + 1) << n << " bytes";
    EXPECT_GE(reads, (n + 511) / 512) << n << " bytes";
    for (const auto& call : r.host.calls) {
      if (call.op == HostOp::kRead) {
        EXPECT_EQ(call.size, kBlockSize) << n << " bytes";
      }
    }
    // At the end the file is not touched again.
    EXPECT_TRUE(r.end());
    EXPECT_EQ(r.read(line), FailureCode::kInputPastEnd);
    EXPECT_EQ(r.host.count(HostOp::kRead), reads) << n << " bytes";
  }
}

TEST(ReadLine, NothingAfterTheEndMarkIsRead) {
  // The mark in the first block; three more blocks follow it.
  Reader r(bytes({"first", kCRLF, "x", one(kEOF), std::string(2000, 'y'), kCRLF}));
  std::string line;
  ASSERT_EQ(r.read(line), std::nullopt);
  ASSERT_EQ(r.read(line), std::nullopt);
  EXPECT_EQ(line, "x");
  EXPECT_TRUE(r.end());
  EXPECT_EQ(r.read(line), FailureCode::kInputPastEnd);
  EXPECT_EQ(r.host.count(HostOp::kRead), 1u);
}

TEST(ReadLine, TheEndOnceReachedStaysReached) {
  Reader r(bytes({"only", kCRLF}));
  std::string line;
  ASSERT_EQ(r.read(line), std::nullopt);
  ASSERT_TRUE(r.end());
  const std::size_t reads = r.host.count(HostOp::kRead);
  // The file grows behind the reader's back: the end stays.
  r.host.put_file(kPath, bytes({"only", kCRLF, "more", kCRLF}));
  EXPECT_TRUE(r.end());
  EXPECT_EQ(r.read(line), FailureCode::kInputPastEnd);
  EXPECT_EQ(r.host.count(HostOp::kRead), reads);
}

struct ErrnoCase {
  int error;
  FailureCode code;
};

std::ostream& operator<<(std::ostream& os, const ErrnoCase& c) {
  return os << "errno " << c.error << " -> " << failure_message(c.code);
}

// What each errno means is the errno map's table (failure/errno_map_test.cc);
// here, that a failed block read reports the code of a read: errnos whose
// code differs for an open, a create or a write.
TEST(ReadLine, AFailedBlockReadStopsTheRun) {
  const ErrnoCase cases[] = {
      {EIO, FailureCode::kDeviceIoError},      // a write's would be "Device fault"
      {EINVAL, FailureCode::kPathFileAccess},  // an open's "File not found"
  };
  const std::string first(500, 'f');
  for (const ErrnoCase& c : cases) {
    // The second block fails: the first line came whole from the first.
    Reader r(bytes({first, kCRLF, std::string(600, 's'), kCRLF}));
    r.host.faults.push_back(Fault{HostOp::kRead, 2, "", c.error});
    std::string line;
    ASSERT_EQ(r.read(line), std::nullopt) << c;
    EXPECT_EQ(line, first) << c;
    EXPECT_EQ(r.read(line), c.code) << c;
    const std::string report = "\r\n" + std::string(failure_message(c.code)) + " in ";
    EXPECT_EQ(r.host.console.rfind(report, 0), 0u) << c << ": " << r.host.console;
  }
  // A failure met by AT.END's look ahead stops the run the same way.
  Reader r("abc");
  r.host.faults.push_back(Fault{HostOp::kRead, 1, "", EIO});
  EXPECT_EQ(stop_of(r.state, [&] { r.end(); }), FailureCode::kDeviceIoError);
}

TEST(ReadLine, ADirectoryFailsOnItsFirstRead) {
  FakeHost host;
  RunContext state(host);
  host.put_directory("LOGS");
  InputFile in = open_input(state, "LOGS", kNumber, Sharing::kDenyNone, FileRole::kLog);
  EXPECT_EQ(stop_of(state, [&] { read_line(state, in); }), FailureCode::kPathFileAccess);
}

TEST(OpenInput, NameRulesStopTheRunBeforeTheHostIsAsked) {
  const std::pair<std::string, FailureCode> cases[] = {
      {"", FailureCode::kBadFileNameOrNumber},       {"A*.LOG", FailureCode::kBadFileName},
      {"LOGS\\.A", FailureCode::kBadFileName},       {"A.B.LOG", FailureCode::kBadFileName},
      {"AB:C", FailureCode::kBadFileName},           {"X:NAME", FailureCode::kDeviceUnavailable},
      {"X:\\NAME", FailureCode::kPathNotFound},      {"X:/NAME", FailureCode::kPathNotFound},
      {"x:/LOGS/0.LOG", FailureCode::kPathNotFound}, {"LOGS|0.LOG", FailureCode::kBadFileName},
      {"LOGS\\0\t.LOG", FailureCode::kBadFileName},
  };
  for (const auto& row : cases) {
    // Named here, not bound in the for: clang 14 cannot capture a
    // structured binding in the lambda below.
    const std::string& path = row.first;
    const FailureCode code = row.second;
    FakeHost host;
    RunContext state(host);
    host.put_file(path, "data\r\n");
    EXPECT_EQ(stop_of(state,
                      [&, &path = path] {
                        open_input(state, path, kNumber, Sharing::kDenyNone, FileRole::kLog);
                      }),
              code)
        << '"' << path << '"';
    EXPECT_EQ(host.count(HostOp::kOpenRead), 0u) << '"' << path << '"';
    EXPECT_EQ(state.files().state(kNumber), SlotState::kClosed) << '"' << path << '"';
  }
}

// Refusals of the open report the code of an open for reading: errnos whose
// code differs for a read or a create.
TEST(OpenInput, RefusalsByTheFileSystem) {
  const ErrnoCase cases[] = {
      {ENOENT, FailureCode::kFileNotFound},   // a create's "Path not found"
      {ENOTDIR, FailureCode::kPathNotFound},  // a read's "Path/File access error"
      {EMFILE, FailureCode::kFileNotFound},   // a create's "Too many files"
  };
  for (const ErrnoCase& c : cases) {
    FakeHost host;
    RunContext state(host);
    host.put_file(kPath, "data\r\n");
    host.faults.push_back(Fault{HostOp::kOpenRead, 1, "", c.error});
    EXPECT_EQ(
        stop_of(state,
                [&] { open_input(state, kPath, kNumber, Sharing::kDenyNone, FileRole::kLog); }),
        c.code)
        << c;
    EXPECT_EQ(state.files().state(kNumber), SlotState::kClosed) << c;
  }
}

TEST(OpenInput, OpensReadOnlyWithTheSharingAskedAndCloseReleases) {
  for (const Sharing sharing : {Sharing::kDefault, Sharing::kDenyNone}) {
    FakeHost host;
    RunContext state(host);
    host.put_file("LOGS\\A.LOG", "line\r\n");
    InputFile in = open_input(state, "LOGS\\A.LOG", 1, sharing, FileRole::kLog);
    ASSERT_EQ(host.read_sharing.size(), 1u);
    EXPECT_EQ(host.read_sharing[0], sharing);
    EXPECT_EQ(host.calls.at(0).path, "LOGS/A.LOG");
    EXPECT_EQ(state.files().state(1), SlotState::kReading);
    EXPECT_EQ(read_line(state, in), "line");
    close_input(state, in);
    EXPECT_EQ(state.files().state(1), SlotState::kClosed);
    EXPECT_EQ(host.open_handles(), 0u);
    EXPECT_TRUE(host.opened_for_writing.empty());
    EXPECT_EQ(host.count(HostOp::kWrite), 0u);
    EXPECT_EQ(host.console, "");
  }
}

TEST(OpenInput, AReopenStartsAfresh) {
  FakeHost host;
  RunContext state(host);
  host.put_file("A.LOG", bytes({"a1", kCRLF, "a2", kCRLF}));
  host.put_file("B.LOG", bytes({"b1", kCRLF}));
  {
    InputFile a = open_input(state, "A.LOG", kNumber, Sharing::kDenyNone, FileRole::kLog);
    EXPECT_EQ(read_line(state, a), "a1");
    close_input(state, a);
  }
  {
    InputFile b = open_input(state, "B.LOG", kNumber, Sharing::kDenyNone, FileRole::kLog);
    EXPECT_EQ(read_line(state, b), "b1");
    EXPECT_TRUE(at_end(state, b));
    close_input(state, b);
  }
  InputFile again = open_input(state, "A.LOG", kNumber, Sharing::kDenyNone, FileRole::kLog);
  EXPECT_FALSE(at_end(state, again));
  EXPECT_EQ(read_line(state, again), "a1");
}

}  // namespace
}  // namespace mirzel
