// Console lines as every part of a run prints them.
#ifndef MIRZEL_HOST_PRINT_LINE_H_
#define MIRZEL_HOST_PRINT_LINE_H_

#include <initializer_list>
#include <string_view>

#include "host/host.h"

namespace mirzel {

// Prints one console line: the bytes, then the console line end (CR LF,
// on a terminal and redirected alike), in one write. A failed write is
// ignored: a lost console line never stops a run.
void print_line(Host& host, std::string_view text);
// The same for a line made of pieces set side by side.
void print_line(Host& host, std::initializer_list<std::string_view> pieces);

}  // namespace mirzel

#endif  // MIRZEL_HOST_PRINT_LINE_H_
