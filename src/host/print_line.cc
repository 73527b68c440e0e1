// Console lines.
#include "host/print_line.h"

#include <cstring>
#include <string>

namespace mirzel {

void print_line(Host& host, std::initializer_list<std::string_view> pieces) {
  // Most lines fit in place; a longer one (a log line can be 32,767 bytes)
  // is gathered on the heap. Either way the line goes out in one write, so
  // it is on the screen whole or not at all.
  char in_place[1024];
  std::size_t size = 2;
  for (const std::string_view piece : pieces) size += piece.size();
  std::string on_heap;
  char* out = in_place;
  if (size > sizeof in_place) {
    on_heap.resize(size);
    out = on_heap.data();
  }
  std::size_t at = 0;
  for (const std::string_view piece : pieces) {
    if (!piece.empty()) std::memcpy(out + at, piece.data(), piece.size());
    at += piece.size();
  }
  out[at++] = '\r';
  out[at++] = '\n';
  host.write_console({out, at});
}

void print_line(Host& host, std::string_view text) { print_line(host, {text}); }

}  // namespace mirzel
