// The name rules every path meets before it reaches the file system, and
// the host's spelling of a path (backslash handed on as slash).
#ifndef MIRZEL_HOST_PATH_NAME_H_
#define MIRZEL_HOST_PATH_NAME_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace mirzel {

enum class PathVerdict {
  kOk,
  kEmpty,        // no name at all
  kBadName,      // a forbidden byte, a misplaced colon, a dot rule broken
  kNoSuchDrive,  // "X:name": a drive letter, relative to that drive
  kDriveRooted,  // "X:\name" or "X:/name": there are no drives here
};

// Which rule a path breaks, for kBadName.
enum class PathRule {
  kNone,
  kForbiddenByte,  // a byte no name may hold (at `at`)
  kLeadingDot,     // a name begins with a dot (the name starts at `at`)
  kTwoDots,        // a name holds more than one dot (the name starts at `at`)
};

struct PathCheck {
  PathVerdict verdict = PathVerdict::kOk;
  PathRule rule = PathRule::kNone;
  std::size_t at = 0;  // offset in the path of the byte or name that breaks it
};

// Checks `path` by the DOS name rules: no "*", "?", control byte, double
// quote or any of "+,:;<=>[]|" (a colon only second, after a letter), and
// every name other than . and .. neither begins with a dot nor holds more
// than one. Backslash and slash both separate names. The first rule broken
// is named.
PathCheck check_path_rules(std::string_view path);

// The verdict alone.
inline PathVerdict check_path(std::string_view path) { return check_path_rules(path).verdict; }

// The path as this host's file system takes it: every backslash a slash.
std::string native_path(std::string_view path);

// The directory part of a native path: "." when it has none, "/" for a
// name in the root.
std::string parent_directory(std::string_view native);

}  // namespace mirzel

#endif  // MIRZEL_HOST_PATH_NAME_H_
