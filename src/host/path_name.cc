// Name rules of paths.
#include "host/path_name.h"

namespace mirzel {
namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool has_drive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' && is_letter(path[0]);
}

bool forbidden(unsigned char c) {
  if (c < 0x20) return true;
  switch (c) {
    case '*':
    case '?':
    case '"':
    case '+':
    case ',':
    case ':':
    case ';':
    case '<':
    case '=':
    case '>':
    case '[':
    case ']':
    case '|': return true;
    default: return false;
  }
}

bool name_ok(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return true;
  if (name.front() == '.') return false;
  std::size_t dots = 0;
  for (char c : name) dots += (c == '.');
  return dots <= 1;
}

}  // namespace

PathVerdict check_path(std::string_view path) {
  if (path.empty()) return PathVerdict::kEmpty;
  const bool drive = has_drive(path);
  const std::string_view rest = drive ? path.substr(2) : path;
  for (char c : rest) {
    if (forbidden(static_cast<unsigned char>(c))) return PathVerdict::kBadName;
  }
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t end = start;
    while (end < rest.size() && !is_separator(rest[end])) ++end;
    if (!name_ok(rest.substr(start, end - start))) return PathVerdict::kBadName;
    start = end + 1;
  }
  if (drive) {
    return rest.empty() || !is_separator(rest.front()) ? PathVerdict::kNoSuchDrive
                                                       : PathVerdict::kDriveRooted;
  }
  return PathVerdict::kOk;
}

std::string native_path(std::string_view path) {
  std::string out(path);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

}  // namespace mirzel
