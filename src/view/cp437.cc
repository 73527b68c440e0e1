// iconv(3) and isatty(3) for mirzel-view.
#include "view/cp437.h"

#include <iconv.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace mirzel {
namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

}  // namespace

Cp437::Cp437() : cd_(iconv_open("UTF-8", "CP437")) {}

Cp437::~Cp437() {
  if (ok()) iconv_close(static_cast<iconv_t>(cd_));
}

bool Cp437::ok() const { return static_cast<iconv_t>(cd_) != kNoConverter; }

void Cp437::append_utf8(std::string_view bytes, std::string& out) {
  if (bytes.empty()) return;
  // A code page 437 byte becomes at most three UTF-8 bytes.
  std::string buffer(bytes.size() * 3, '\0');
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  char* to = buffer.data();
  std::size_t to_left = buffer.size();
  while (in_left > 0) {
    if (iconv(static_cast<iconv_t>(cd_), &in, &in_left, &to, &to_left) != static_cast<size_t>(-1)) {
      break;
    }
    // No byte lacks a character; should the converter stop at one all the
    // same, it is passed on as it stands.
    if (to_left == 0) break;
    *to++ = *in++;
    --to_left;
    --in_left;
  }
  out.append(buffer.data(), buffer.size() - to_left);
}

bool stdout_takes_colour() {
  if (!::isatty(STDOUT_FILENO)) return false;
  const char* term = ::getenv("TERM");
  return term != nullptr && *term != '\0' && ::strcmp(term, "dumb") != 0;
}

}  // namespace mirzel
