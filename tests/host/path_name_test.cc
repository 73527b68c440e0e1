// The name rules of paths and the host's spelling of them.
#include "host/path_name.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace mirzel {
namespace {

const char* verdict_name(PathVerdict v) {
  switch (v) {
    case PathVerdict::kOk: return "ok";
    case PathVerdict::kEmpty: return "empty";
    case PathVerdict::kBadName: return "bad name";
    case PathVerdict::kNoSuchDrive: return "no such drive";
    case PathVerdict::kDriveRooted: return "drive rooted";
  }
  return "?";
}

struct NameCase {
  std::string path;
  PathVerdict verdict;
};

std::ostream& operator<<(std::ostream& os, const NameCase& c) {
  os << '"';
  for (unsigned char ch : c.path) {
    if (ch < 0x20) {
      os << "\\x" << std::hex << static_cast<int>(ch) << std::dec;
    } else {
      os << ch;
    }
  }
  return os << "\" -> " << verdict_name(c.verdict);
}

using V = PathVerdict;

TEST(CheckPath, NameRules) {
  const NameCase cases[] = {
      // Plain names and both separators.
      {"MIRZEL.CFG", V::kOk},
      {"mirzel.cfg", V::kOk},
      {"NOEXT", V::kOk},
      {"A.", V::kOk},
      {"LOGS\\HARBOR.LOG", V::kOk},
      {"logs/harbor.log", V::kOk},
      {"\\ROOT\\A.LOG", V::kOk},
      {"/root/a.log", V::kOk},
      {"DIR\\", V::kOk},
      {"A B.LOG", V::kOk},
      {"A.LOG ", V::kOk},
      {"\x7f\xe9\xff.LOG", V::kOk},
      {"~$!#%&'()-@^_`{}", V::kOk},
      // . and .. are names of their own; any other name may not begin
      // with a dot or hold two.
      {".", V::kOk},
      {"..", V::kOk},
      {"..\\..\\A.LOG", V::kOk},
      {"./A.LOG", V::kOk},
      {"DIR/./A", V::kOk},
      {".HIDDEN", V::kBadName},
      {"DIR\\.X", V::kBadName},
      {"...", V::kBadName},
      {"A.B.C", V::kBadName},
      {"A..B", V::kBadName},
      {"D.I.R\\A.LOG", V::kBadName},
      {"D.IR/A.B.C", V::kBadName},
      // Forbidden bytes, with and without a drive before them.
      {"A*.LOG", V::kBadName},
      {"A?.LOG", V::kBadName},
      {"A\".LOG", V::kBadName},
      {"A+B", V::kBadName},
      {"A,B", V::kBadName},
      {"A;B", V::kBadName},
      {"A<B", V::kBadName},
      {"A=B", V::kBadName},
      {"A>B", V::kBadName},
      {"A[B", V::kBadName},
      {"A]B", V::kBadName},
      {"A|B", V::kBadName},
      {"A\tB", V::kBadName},
      {"A\x01", V::kBadName},
      {"A\x1f", V::kBadName},
      {std::string("A\0B", 3), V::kBadName},
      {"A\rB", V::kBadName},
      {"C:\\A*B", V::kBadName},
      {"C:A?B", V::kBadName},
      {"C:\\.X", V::kBadName},
      // A colon only second, after a letter.
      {":A", V::kBadName},
      {"1:A", V::kBadName},
      {"::A", V::kBadName},
      {"AB:C", V::kBadName},
      {"A:B:C", V::kBadName},
      {"DIR\\C:A", V::kBadName},
      // Drive letters: this host has none.
      {"X:", V::kNoSuchDrive},
      {"X:NAME", V::kNoSuchDrive},
      {"x:name.log", V::kNoSuchDrive},
      {"z:..", V::kNoSuchDrive},
      {"X:\\NAME", V::kDriveRooted},
      {"X:/NAME", V::kDriveRooted},
      {"a:\\", V::kDriveRooted},
      // No name at all.
      {"", V::kEmpty},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(check_path(c.path), c.verdict) << c;
  }
}

// The first rule a bad name breaks, and where: the byte, or the start of
// the name that breaks a dot rule (a drive's two bytes counted).
TEST(CheckPath, NamesTheRuleBrokenAndWhere) {
  struct RuleCase {
    std::string path;
    PathRule rule;
    std::size_t at;
  };
  const RuleCase cases[] = {
      {"A*.LOG", PathRule::kForbiddenByte, 1},    {"LOGS\\A|B", PathRule::kForbiddenByte, 6},
      {"C:\\A?B", PathRule::kForbiddenByte, 4},   {"DIR\\C:A", PathRule::kForbiddenByte, 5},
      {".HIDDEN", PathRule::kLeadingDot, 0},      {"LOGS/.cache/A", PathRule::kLeadingDot, 5},
      {"NETSTAT.OLD.TXT", PathRule::kTwoDots, 0}, {"A/B.C.D/E", PathRule::kTwoDots, 2},
      {"A..B\\X?", PathRule::kTwoDots, 0},  // the name ends before the byte is met
      {"MIRZEL.CFG", PathRule::kNone, 0},
  };
  for (const RuleCase& c : cases) {
    const PathCheck check = check_path_rules(c.path);
    EXPECT_EQ(check.rule, c.rule) << c.path;
    EXPECT_EQ(check.at, c.at) << c.path;
    EXPECT_EQ(check.verdict == PathVerdict::kBadName, c.rule != PathRule::kNone) << c.path;
  }
}

TEST(ParentDirectory, OfANativePath) {
  const std::pair<std::string, std::string> cases[] = {
      {"a.log", "."},  {"LOGS/a.log", "LOGS"}, {"/a.log", "/"}, {"/srv/bbs/x", "/srv/bbs"},
      {"dir/", "dir"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(parent_directory(in), out) << in;
}

TEST(NativePath, EveryBackslashBecomesASlash) {
  const std::pair<std::string, std::string> cases[] = {
      {"LOGS\\HARBOR.LOG", "LOGS/HARBOR.LOG"},
      {"\\A\\\\B\\", "/A//B/"},
      {"a/b\\c", "a/b/c"},
      {"PLAIN", "PLAIN"},
      {"", ""},
      {"\xe9\\\x7f", "\xe9/\x7f"},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(native_path(in), out) << '"' << in << '"';
  }
}

}  // namespace
}  // namespace mirzel
