// The C library's side of mirzel-view: code page 437 to UTF-8 through
// iconv(3), and whether standard output is a terminal that takes colour.
#ifndef MIRZEL_VIEW_CP437_H_
#define MIRZEL_VIEW_CP437_H_

#include <string>
#include <string_view>

namespace mirzel {

class Cp437 {
 public:
  Cp437();
  ~Cp437();
  Cp437(const Cp437&) = delete;
  Cp437& operator=(const Cp437&) = delete;

  // False when the C library has no code page 437 converter.
  bool ok() const;

  // Appends the UTF-8 of `bytes` to `out`. Every one of the 256 bytes has
  // a character in code page 437; control bytes stay controls.
  void append_utf8(std::string_view bytes, std::string& out);

 private:
  void* cd_;  // the iconv_t
};

// True when standard output is a terminal and TERM names one that is not
// "dumb", as `ls --color=auto` decides.
bool stdout_takes_colour();

}  // namespace mirzel

#endif  // MIRZEL_VIEW_CP437_H_
