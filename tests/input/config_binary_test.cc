// MIRZEL.CFG and the paths it names, through the real binary.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/binary_run.h"

namespace mirzel::testing {
namespace {

const std::string kCR = "\r";
const std::string kLF = "\n";
constexpr char kEOF = '\x1a';
constexpr char kBulletin[] = "OUT.TXT";
constexpr char kOldBulletin[] = "an older bulletin\r\n";

// The time in network K's log, the last 24 bytes of its line (kind P).
std::string time_of(int k) {
  return "Mon Dec 21 02:" + std::string(k < 10 ? "0" : "") + std::to_string(k) + ":07 2026";
}
std::string log_line_of(int k) { return "Mail run " + time_of(k); }

std::vector<std::string> header(const std::string& style = "I") {
  return {"line one", "line two", "line three", "TOP", "BOTTOM",
          style,      kBulletin,  "SECOND.ANS", "nine"};
}

// `n` records, network K named "net K" with its log at LOGS\K.LOG.
std::vector<std::string> with_records(int n) {
  std::vector<std::string> lines = header();
  for (int k = 0; k < n; ++k) {
    const std::string id = std::to_string(k);
    for (const std::string& l : {"net " + id, "LOGS\\" + id + ".LOG", std::string("P"),
                                 std::string("free"), std::string("free")}) {
      lines.push_back(l);
    }
  }
  return lines;
}

// The lines of a file split at CR LF (the frame blocks hold LF CR only).
std::vector<std::string> lines_of(const std::string& bytes) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t at; (at = bytes.find(kCRLF, start)) != std::string::npos; start = at + 2) {
    out.push_back(bytes.substr(start, at - start));
  }
  if (start < bytes.size()) out.push_back(bytes.substr(start));
  return out;
}

// A text centred on column 39.
std::string centred(const std::string& text) {
  return std::string(38 - text.size() / 2, ' ') + text;
}

// The message of the one failure report on the console, "" when none.
std::string reported(const std::string& out) {
  const std::string tail = kReportWords;
  const std::size_t at = out.find(tail);
  if (at == std::string::npos) return "";
  EXPECT_EQ(out.find(tail, at + 1), std::string::npos) << "two reports: " << out;
  const std::size_t start = out.rfind(kCRLF, at);
  if (start == std::string::npos) return "";
  return out.substr(start + 2, at - start - 2);
}

// A directory holding eleven logs, a plain file, and an older bulletin.
class Site {
 public:
  Site() {
    mkdir(dir.at("LOGS").c_str(), 0755);
    for (int k = 0; k < 11; ++k) dir.write("LOGS/" + std::to_string(k) + ".LOG", log_of(k));
    dir.write("FILE.TXT", "plain\r\n");
    dir.write(kBulletin, kOldBulletin);
  }
  // An empty line first: the time comes from the first non-empty one.
  static std::string log_of(int k) { return kCRLF + log_line_of(k) + kCRLF; }
  BinaryResult run() {
    BinaryOptions o;
    o.dir = dir.path();
    return run_binary(o);
  }
  TempDir dir;
};

TEST(ConfigBinary, FieldsReachTheBulletinAsWritten) {
  Site site;
  site.dir.write("LOGS/R.LOG", "Run at 2026-12-21 02:31!\r\n");
  const std::vector<std::string> lines = {
      "",
      "",
      "",
      "  Top text, lower case  ",
      " Bottom\t",
      "i",
      kBulletin,
      "",
      "",
      " Harbor net ",
      "LOGS\\0.LOG",
      "p",
      "",
      "",
      "lake",
      "LOGS/R.LOG",
      "r",
      "",
      "",
  };
  site.dir.write("MIRZEL.CFG", crlf_lines(lines));
  const BinaryResult r = site.run();
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(reported(r.out), "") << r.out;
  const std::vector<std::string> got = lines_of(site.dir.read(kBulletin));
  ASSERT_EQ(got.size(), 5u + 3 * 2) << site.dir.read(kBulletin);
  EXPECT_EQ(got[0], "  Top text, lower case  ");
  EXPECT_EQ(got[3], " ");
  EXPECT_EQ(got[4], centred(" Harbor net "));
  EXPECT_EQ(got[5], centred(time_of(0)));
  EXPECT_EQ(got[7], centred("lake"));
  EXPECT_EQ(got[8], centred("2026-12-21 02:31"));
  EXPECT_EQ(got[10], " Bottom\t");
  // Each log line is echoed on the console as read.
  EXPECT_NE(r.out.find(log_line_of(0) + kCRLF), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(std::string("Run at 2026-12-21 02:31!") + kCRLF), std::string::npos);
}

TEST(ConfigBinary, SpacesAroundTheStyleLetterMakeItInvalid) {
  for (const std::string style : {" I", "I ", "x "}) {
    Site site;
    site.dir.write("MIRZEL.CFG", crlf_lines(header(style)));
    const BinaryResult r = site.run();
    EXPECT_EQ(r.status, 1) << '"' << style << '"';
    EXPECT_NE(r.out.find("Invalid entry in line 6 of MIRZEL.CFG\r\n"), std::string::npos)
        << '"' << style << '"' << r.out;
    EXPECT_EQ(site.dir.read(kBulletin), kOldBulletin) << '"' << style << '"';
  }
}

struct EndCase {
  std::string name;
  std::string cfg;
  std::string message;  // "" when the file loads
  int count = 0;        // networks when it loads
};

std::ostream& operator<<(std::ostream& os, const EndCase& c) { return os << c.name; }

// Where the file may end. A load that fails leaves the directory as it was:
// no bulletin is created or changed.
TEST(ConfigBinary, WhereTheFileMayEnd) {
  const std::string one = crlf_lines(with_records(1));
  const std::string full = crlf_lines(with_records(11));
  std::string lf_only;
  for (const std::string& l : with_records(1)) lf_only += l + kLF;
  std::string early_mark = one;
  early_mark.insert(early_mark.find("line three"), 1, kEOF);
  std::string no_end = full;
  no_end.resize(no_end.size() - 2);
  const EndCase cases[] = {
      {"nine lines", crlf_lines(header()), "", 0},
      {"eleven records", full, "", 11},
      {"1A right after the last line end", one + kEOF, "", 1},
      {"1A right after the last line, bytes after it", no_end + kEOF + "junk" + kCRLF, "", 11},
      {"last line without a line end", no_end, "", 11},
      {"a 65th line, empty", full + kCRLF, "Subscript out of range"},
      {"a 65th line of one byte", full + "x", "Subscript out of range"},
      {"one empty line after a record", one + kCRLF, "Input past end of file"},
      {"1A within the first eight lines", early_mark, "Input past end of file"},
      {"LF line ends", lf_only, "Input past end of file"},
      {"empty file", "", "Input past end of file"},
      {"CR only, LF line ends after it", "a\r" + lf_only, "Input past end of file"},
  };
  for (const EndCase& c : cases) {
    Site site;
    site.dir.write("MIRZEL.CFG", c.cfg);
    const std::vector<std::string> before = site.dir.list();
    const BinaryResult r = site.run();
    ASSERT_FALSE(r.timed_out) << c;
    EXPECT_EQ(reported(r.out), c.message) << c << ": " << r.out;
    EXPECT_EQ(site.dir.read("MIRZEL.CFG"), c.cfg) << c;
    if (!c.message.empty()) {
      EXPECT_EQ(r.status, 1) << c;
      EXPECT_EQ(site.dir.list(), before) << c;
      EXPECT_EQ(site.dir.read(kBulletin), kOldBulletin) << c;
      // The banner, then the report, and nothing else.
      const std::string banner_end = std::string("1992") + kCRLF + kCRLF;
      EXPECT_EQ(r.out.find(banner_end) + banner_end.size(),
                r.out.find(kCRLF + c.message + " in line "))
          << c << ": " << r.out;
      EXPECT_EQ(r.out.substr(r.out.size() - 2), kCRLF) << c;
      continue;
    }
    EXPECT_EQ(r.status, 0) << c << ": " << r.out;
    const std::vector<std::string> got = lines_of(site.dir.read(kBulletin));
    ASSERT_EQ(got.size(), 5u + 3 * c.count) << c;
    EXPECT_EQ(got.front(), "TOP") << c;
    EXPECT_EQ(got.back(), "BOTTOM") << c;
    for (int k = 0; k < c.count; ++k) {
      EXPECT_EQ(got[4 + 3 * k], centred("net " + std::to_string(k))) << c << " entry " << k;
      EXPECT_EQ(got[5 + 3 * k], centred(time_of(k))) << c << " entry " << k;
    }
  }
}

TEST(ConfigBinary, OpeningTheConfigurationFile) {
  struct OpenCase {
    std::string name;
    void (*arrange)(const TempDir&);
    std::string message;
  };
  const OpenCase cases[] = {
      {"missing", [](const TempDir&) {}, "File not found"},
      {"only in lower case", [](const TempDir& d) { d.write("mirzel.cfg", crlf_lines(header())); },
       "File not found"},
      {"a directory", [](const TempDir& d) { mkdir(d.at("MIRZEL.CFG").c_str(), 0755); },
       "Path/File access error"},
      {"a character device",
       [](const TempDir& d) { ASSERT_EQ(symlink("/dev/zero", d.at("MIRZEL.CFG").c_str()), 0); },
       "Path/File access error"},
      {"a link to nothing",
       [](const TempDir& d) { ASSERT_EQ(symlink("GONE.CFG", d.at("MIRZEL.CFG").c_str()), 0); },
       "File not found"},
  };
  for (const OpenCase& c : cases) {
    Site site;
    c.arrange(site.dir);
    const std::vector<std::string> before = site.dir.list();
    const BinaryResult r = site.run();
    ASSERT_FALSE(r.timed_out) << c.name;
    EXPECT_EQ(r.status, 1) << c.name;
    EXPECT_EQ(reported(r.out), c.message) << c.name << ": " << r.out;
    EXPECT_EQ(site.dir.list(), before) << c.name;
    EXPECT_EQ(site.dir.read(kBulletin), kOldBulletin) << c.name;
  }
}

// Runs as an unprivileged user when run as root, so the refusal holds.
TEST(ConfigBinary, UnreadableFilesAreRefused) {
  for (const bool log : {false, true}) {
    Site site;
    std::vector<std::string> lines = with_records(1);
    site.dir.write("MIRZEL.CFG", crlf_lines(lines));
    const std::string target = log ? site.dir.at("LOGS/0.LOG") : site.dir.at("MIRZEL.CFG");
    ASSERT_EQ(chmod(target.c_str(), 0), 0);
    ASSERT_EQ(chmod(site.dir.path().c_str(), 0777), 0);
    ASSERT_EQ(chmod(site.dir.at(kBulletin).c_str(), 0666), 0);
    BinaryOptions o;
    o.dir = site.dir.path();
    if (geteuid() == 0) {
      o.prefix = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    const BinaryResult r = run_binary(o);
    if (r.status == 126 || r.status == 127) GTEST_SKIP() << "cannot run as another user here";
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(reported(r.out), "Path/File access error") << (log ? "log" : "config") << r.out;
  }
}

struct PathCase {
  std::string path;
  std::string message;  // "" when the log is read
};

std::ostream& operator<<(std::ostream& os, const PathCase& c) {
  return os << '"' << (c.path.size() > 60 ? c.path.substr(0, 60) + "..." : c.path) << '"';
}

// The name rules and the file system's refusals, met by a network's log.
TEST(ConfigBinary, LogPaths) {
  std::string long_path;
  while (long_path.size() < 5000) long_path += "D/";
  long_path += "A.LOG";
  const PathCase cases[] = {
      {"LOGS\\0.LOG", ""},
      {"LOGS/0.LOG", ""},
      {".\\LOGS\\..\\LOGS\\0.LOG", ""},
      {"", "Bad file name or number"},
      {"LOGS\\0.LOG ", "File not found"},
      {"LOGS\\9X.LOG", "File not found"},
      {"NODIR\\0.LOG", "Path not found"},
      {"LOGS\\NODIR\\0.LOG", "Path not found"},
      {"FILE.TXT\\0.LOG", "Path not found"},
      {"X:0.LOG", "Device unavailable"},
      {"X:\\LOGS\\0.LOG", "Path not found"},
      {"x:/LOGS/0.LOG", "Path not found"},
      {"LOGS", "Path/File access error"},
      {"/dev/zero", "Path/File access error"},
      {"/dev/null", "Path/File access error"},
      {"LOGS\\*.LOG", "Bad file name"},
      {"LOGS\\?.LOG", "Bad file name"},
      {"LOGS\\\"0\".LOG", "Bad file name"},
      {"LOGS\\0\t.LOG", "Bad file name"},
      {"LOGS\\0+1.LOG", "Bad file name"},
      {"LOGS|0.LOG", "Bad file name"},
      {"LOGS:0.LOG", "Bad file name"},
      {"LOGS\\.0.LOG", "Bad file name"},
      {"LOGS\\0.LOG.BAK", "Bad file name"},
      {std::string(300, 'N'), "Bad file name"},
      {long_path, "Bad file name"},
  };
  for (const PathCase& c : cases) {
    Site site;
    std::vector<std::string> lines = header();
    for (const std::string& l :
         {std::string("net"), c.path, std::string("P"), std::string(), std::string()}) {
      lines.push_back(l);
    }
    site.dir.write("MIRZEL.CFG", crlf_lines(lines));
    const BinaryResult r = site.run();
    ASSERT_FALSE(r.timed_out) << c;
    EXPECT_EQ(reported(r.out), c.message) << c << ": " << r.out;
    EXPECT_EQ(r.status, c.message.empty() ? 0 : 1) << c;
    if (c.message.empty()) {
      EXPECT_NE(r.out.find(log_line_of(0) + kCRLF), std::string::npos) << c;
    }
  }
}

}  // namespace
}  // namespace mirzel::testing
