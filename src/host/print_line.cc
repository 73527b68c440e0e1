// Console lines.
#include "host/print_line.h"

#include <string>

namespace mirzel {

void print_line(Host& host, std::string_view text) {
  std::string line;
  line.reserve(text.size() + 2);
  line.append(text);
  line.append("\r\n");
  host.write_console(line);
}

}  // namespace mirzel
