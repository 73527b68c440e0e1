// Console lines.
#include "host/print_line.h"

#include <cstring>
#include <string>

namespace mirzel {

void print_line(Host& host, std::string_view text) { host.write_console_line(text); }

void print_line(Host& host, std::initializer_list<std::string_view> pieces) {
  // The banner's lines are short and gathered in place; anything longer
  // goes on the heap. Either way it is one line, in one write.
  char in_place[256];
  std::size_t size = 0;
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
  host.write_console_line({out, at});
}

}  // namespace mirzel
