// Name rules of paths.
#include "host/path_name.h"

#include <array>

namespace mirzel {
namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool has_drive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' && is_letter(path[0]);
}

// The bytes no name may hold: control bytes, the wildcards, the double
// quote and "+,:;<=>[]|" (a colon is allowed only after a drive letter,
// which is taken off before the table is consulted).
constexpr std::array<bool, 256> kForbidden = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = true;
  for (const char c : std::string_view("*?\"+,:;<=>[]|"))
    table[static_cast<unsigned char>(c)] = true;
  return table;
}();

// A name other than . and .. neither begins with a dot nor holds two.
PathRule name_rule(std::string_view name, std::size_t dots) {
  if (name.empty() || name == "." || name == "..") return PathRule::kNone;
  if (name.front() == '.') return PathRule::kLeadingDot;
  return dots <= 1 ? PathRule::kNone : PathRule::kTwoDots;
}

}  // namespace

PathCheck check_path_rules(std::string_view path) {
  if (path.empty()) return {PathVerdict::kEmpty, PathRule::kNone, 0};
  const bool drive = has_drive(path);
  const std::size_t skip = drive ? 2 : 0;
  const std::string_view rest = path.substr(skip);
  auto broken = [skip](PathRule rule, std::size_t at) {
    return PathCheck{PathVerdict::kBadName, rule, skip + at};
  };
  // One pass: every byte against the table, every name against the dot
  // rules as its separator (or the end) is met.
  std::size_t start = 0, dots = 0;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const char c = rest[i];
    if (kForbidden[static_cast<unsigned char>(c)]) return broken(PathRule::kForbiddenByte, i);
    if (is_separator(c)) {
      const PathRule rule = name_rule(rest.substr(start, i - start), dots);
      if (rule != PathRule::kNone) return broken(rule, start);
      start = i + 1;
      dots = 0;
    } else {
      dots += (c == '.');
    }
  }
  if (const PathRule rule = name_rule(rest.substr(start), dots); rule != PathRule::kNone) {
    return broken(rule, start);
  }
  if (drive) {
    return {rest.empty() || !is_separator(rest.front()) ? PathVerdict::kNoSuchDrive
                                                        : PathVerdict::kDriveRooted,
            PathRule::kNone, 0};
  }
  return {};
}

std::string native_path(std::string_view path) {
  std::string out(path);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

std::string parent_directory(std::string_view native) {
  const std::size_t slash = native.find_last_of('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(native.substr(0, slash));
}

}  // namespace mirzel
