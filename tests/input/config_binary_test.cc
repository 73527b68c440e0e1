// MIRZEL.CFG and the logs it names on the real file system, through the
// real binary: what the kernel says about a directory, a device, a dangling
// link, a missing directory or a name too long. The rules of the file's
// lines and of path names are checked in-process (config_test,
// input_file_test, path_name_test); unreadable modes with the real faults.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/binary_run.h"

namespace mirzel::testing {
namespace {

constexpr char kBulletin[] = "OUT.TXT";
constexpr char kOldBulletin[] = "an older bulletin\r\n";
constexpr char kLogLine[] = "Mail run Mon Dec 21 02:00:07 2026";

std::vector<std::string> header() {
  return {"line one", "line two", "line three", "TOP", "BOTTOM",
          "I",        kBulletin,  "SECOND.ANS", "nine"};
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

// A directory holding a log in LOGS, a plain file, and an older bulletin.
class Site {
 public:
  Site() {
    mkdir(dir.at("LOGS").c_str(), 0755);
    // An empty line first: the time comes from the first non-empty one.
    dir.write("LOGS/0.LOG", kCRLF + std::string(kLogLine) + kCRLF);
    dir.write("FILE.TXT", "plain\r\n");
    dir.write(kBulletin, kOldBulletin);
  }
  BinaryResult run() {
    BinaryOptions o;
    o.dir = dir.path();
    return run_binary(o);
  }
  TempDir dir;
};

TEST(ConfigBinary, OpeningTheConfigurationFile) {
  struct OpenCase {
    std::string name;
    void (*arrange)(const TempDir&);
    std::string message;
  };
  const OpenCase cases[] = {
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

struct PathCase {
  std::string path;
  std::string message;  // "" when the log is read
};

std::ostream& operator<<(std::ostream& os, const PathCase& c) {
  return os << '"' << (c.path.size() > 60 ? c.path.substr(0, 60) + "..." : c.path) << '"';
}

// What the file system says about a network's log path.
TEST(ConfigBinary, LogPaths) {
  std::string long_path;
  while (long_path.size() < 5000) long_path += "D/";
  long_path += "A.LOG";
  const PathCase cases[] = {
      {"LOGS\\0.LOG", ""},
      {"LOGS/0.LOG", ""},
      {".\\LOGS\\..\\LOGS\\0.LOG", ""},
      {"LOGS\\0.LOG ", "File not found"},
      {"LOGS\\9X.LOG", "File not found"},
      {"NODIR\\0.LOG", "Path not found"},
      {"LOGS\\NODIR\\0.LOG", "Path not found"},
      {"FILE.TXT\\0.LOG", "Path not found"},
      {"LOGS", "Path/File access error"},
      {"/dev/zero", "Path/File access error"},
      {"/dev/null", "Path/File access error"},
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
      EXPECT_NE(r.out.find(std::string(kLogLine) + kCRLF), std::string::npos) << c;
    }
  }
}

}  // namespace
}  // namespace mirzel::testing
