// Where a path's file stands: the directory that holds its last name, and
// that name, as the path spells it or once the links of the last name are
// followed as an open follows them.
#ifndef MIRZEL_OS_PATH_PLACE_H_
#define MIRZEL_OS_PATH_PLACE_H_

#include <string>

#include "os/descriptor.h"

namespace mirzel {

// The directory to open ("." when the path has no slash, else up to and
// with its last slash) and the name in it (empty when the path ends with a
// slash).
struct NamePlace {
  std::string directory;
  std::string base;
};
NamePlace place_of(const std::string& path);

// Follows the symbolic links of the last name of `path`, each from the
// directory that holds it, as open(2) does (at most 40, then ELOOP):
// `directory` (O_PATH) is then the directory where the file is, or would
// be made, and `name` its name there. Returns 0, or the errno of the step
// that failed (ENOENT or ENOTDIR for a directory on the way, EISDIR when
// the name, or a link's target, ends in a slash, "." or "..").
int resolve_place(const std::string& path, Descriptor& directory, std::string& name);

}  // namespace mirzel

#endif  // MIRZEL_OS_PATH_PLACE_H_
