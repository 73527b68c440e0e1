// One line of a log of JSON objects, one a line (the bunyan form that
// ENiGMA writes): the string members wanted of the top-level object.
#ifndef MIRZEL_STAMP_JSON_LINE_H_
#define MIRZEL_STAMP_JSON_LINE_H_

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace mirzel {

// Reads `line` as one JSON object and gives, for each of `keys`, the value
// of the member of that name when it is a string (its escapes undone; a
// \u escape of a surrogate pair as one UTF-8 character), or none when the
// object has no such member or its value is no string. False, and nothing
// given, when the line is not one whole object with nothing but white
// space after it, or names one of `keys` twice. Nested values are passed
// over (strings in them read, brackets matched), not checked in full.
bool json_members(std::string_view line, std::span<const std::string_view> keys,
                  std::span<std::optional<std::string>> values);

}  // namespace mirzel

#endif  // MIRZEL_STAMP_JSON_LINE_H_
