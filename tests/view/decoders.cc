// The readers of the forms: ECMA-48 SGR in code page 437 or UTF-8, plain
// UTF-8, pipe codes, Ctrl-A codes and the HTML page.
#include "view/decoders.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>

namespace mirzel::testing {
namespace {

// The parameter is unsigned so that a plain char above 0x7F, converted on the call, indexes the
// digits with values from 0 to 15. For 0x1B the high half picks "1" and the low half 11 picks "B",
// giving "0x1B".
std::string hex(unsigned char b) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  return std::string("0x") + kDigits[b >> 4] + kDigits[b & 15];
}

// The inverse of expected_glyphs(), built on the first call and kept for the whole run, so each
// later lookup is only a map search.
const std::map<std::string, std::uint8_t>& byte_of_glyph() {
  static const std::map<std::string, std::uint8_t> map = [] {
    std::map<std::string, std::uint8_t> m;
    const std::vector<std::string> glyphs = expected_glyphs();
    // Starts at 1, so no glyph reads back as byte 0. emplace() keeps the first entry, so a glyph
    // listed twice would read back as its lower byte.
    for (std::size_t b = 1; b < glyphs.size(); ++b) m.emplace(glyphs[b], b);
    return m;
  }();
  return map;
}

// The screen a reader draws on: characters go left to right, a line end
// starts the next row, the pen stays from row to row.
class Canvas {
 public:
  // `offset` is the place in the form's bytes and serves only the failure message. The 81st
  // character of a row is reported and dropped, and the position stays, so every further one is
  // reported too until new_line().
  void put(std::uint8_t ch, std::size_t offset) {
    if (column_ >= kColumns) {
      ADD_FAILURE() << "offset " << offset << ": row " << row_ + 1 << " is over 80 columns";
      return;
    }
    // Rows come into being when a character lands on them, not at the line end. A line end after
    // the last row therefore adds no row, while blank rows before a later character do appear.
    if (grid_.size() <= row_) grid_.resize(row_ + 1);
    grid_[row_][column_++] = Cell{ch, pen};
  }
  void new_line() {
    ++row_;
    column_ = 0;
  }
  // Moves the grid out, so it is the last call on a canvas. The early returns of the readers use
  // it to hand back what was drawn so far.
  Grid take() { return std::move(grid_); }
  Pen pen;

 private:
  Grid grid_;
  std::size_t row_ = 0;
  int column_ = 0;
};

// The length of the UTF-8 character at `at` (1 to 4 bytes, by its first
// byte), and its code page 437 byte; 0 and a failure when it is none.
std::size_t utf8_glyph(std::string_view bytes, std::size_t at, std::uint8_t& ch) {
  const unsigned char b = static_cast<unsigned char>(bytes[at]);
  // A stray continuation byte (0x80 to 0xBF) is also given length 2; it is the map lookup that
  // decides whether the bytes are a glyph. substr() shortens a sequence cut off by the end of the
  // input.
  const std::size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
  const std::string glyph(bytes.substr(at, n));
  const auto found = byte_of_glyph().find(glyph);
  if (found == byte_of_glyph().end()) {
    ADD_FAILURE() << "offset " << at << ": " << hex(b) << " begins no code page 437 glyph";
    return 0;
  }
  ch = found->second;
  return n;
}

// A line end at `at`: its length, or 0. A CR or LF that is not the whole
// of `line_end` fails the test.
std::size_t line_end_at(std::string_view bytes, std::size_t at, std::string_view line_end) {
  // The whole line end is tried first. With "\n" as the line end any CR is a failure; with "\r\n"
  // a CR or LF without its partner is. The 0 returned then sends the caller on to its control byte
  // branch, which steps past it.
  if (bytes.substr(at, line_end.size()) == line_end) return line_end.size();
  if (bytes[at] == '\r' || bytes[at] == '\n') {
    ADD_FAILURE() << "offset " << at << ": a lone " << hex(bytes[at]) << " in a row";
  }
  return 0;
}

// Bytes from 0x80 up do not count, as they are glyphs in code page 437 and parts of characters in
// UTF-8.
bool is_control(unsigned char b) { return b < 0x20 || b == 0x7F; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

void apply_sgr_params(const std::string& params, Pen& pen, std::size_t offset) {
  std::vector<int> values;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = params.find(';', start);
    const std::string p = params.substr(start, end - start);
    // An empty parameter counts as 0, so "\x1b[m" resets the pen, and "1;;31" gives 1, 0, 31:
    // bright is set, cleared again by the 0, then the foreground turns red.
    values.push_back(p.empty() ? 0 : std::stoi(p));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // Applied from left to right, since a 0 undoes what stands before it. A refused value is
  // reported and the ones after it still count.
  for (const int v : values) {
    if (!apply_sgr(v, pen)) {
      ADD_FAILURE() << "offset " << offset << ": SGR " << v << " is not a PC colour";
    }
  }
}

Grid decode_lines(std::string_view bytes, bool utf8, std::string_view line_end, bool sgr) {
  Canvas canvas;
  for (std::size_t i = 0; i < bytes.size();) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    // Must come before the control byte test, which would otherwise report the CR and LF of every
    // proper line end.
    if (const std::size_t n = line_end_at(bytes, i, line_end); n > 0) {
      canvas.new_line();
      i += n;
    } else if (b == 0x1B && sgr) {
      // Finds the end of the parameters. For "\x1b[1;31m" at offset 0, `end` stops at the "m" at
      // 6, the parameters are the 4 bytes "1;31", and reading goes on at 7.
      std::size_t end = i + 2;
      while (end < bytes.size() && (is_digit(bytes[end]) || bytes[end] == ';')) ++end;
      if (bytes.substr(i, 2) != "\x1b[" || end >= bytes.size() || bytes[end] != 'm') {
        ADD_FAILURE() << "offset " << i << ": an escape that is not SGR";
        return canvas.take();
      }
      apply_sgr_params(std::string(bytes.substr(i + 2, end - i - 2)), canvas.pen, i);
      i = end + 1;
    } else if (is_control(b)) {
      ADD_FAILURE() << "offset " << i << ": control byte " << hex(b);
      ++i;
    } else if (utf8) {
      std::uint8_t ch = 0;
      const std::size_t n = utf8_glyph(bytes, i, ch);
      // A length of 0 would never advance `i`, so reading stops here with the rows drawn so far.
      if (n == 0) return canvas.take();
      canvas.put(ch, i);
      i += n;
    } else {
      canvas.put(b, i);
      ++i;
    }
  }
  return canvas.take();
}

// Swaps bits 0 and 2, because the PC counts blue as 1 and red as 4 while ECMA-48 has them the
// other way round. PC 1 becomes 4, 3 (cyan) becomes 6, and 0, 2, 5 and 7 stay.
std::uint8_t ecma_of_pc(int colour) {
  return static_cast<std::uint8_t>(((colour & 1) << 2) | (colour & 2) | ((colour & 4) >> 2));
}

}  // namespace

// Brightness and blink are flags of their own: a colour value leaves them alone, and 39 or 49
// resets only its colour. On false the pen is unchanged.
bool apply_sgr(int value, Pen& pen) {
  switch (value) {
    case 0: pen = Pen{}; return true;
    case 1: pen.bright = true; return true;
    case 22: pen.bright = false; return true;
    case 5: pen.blink = true; return true;
    case 25: pen.blink = false; return true;
    case 39: pen.fg = 7; return true;
    case 49: pen.bg = 0; return true;
    default: break;
  }
  if (value >= 30 && value <= 37) {
    pen.fg = static_cast<std::uint8_t>(value - 30);
  } else if (value >= 40 && value <= 47) {
    pen.bg = static_cast<std::uint8_t>(value - 40);
  } else {
    return false;
  }
  return true;
}

// Stops at the first character that is no glyph and returns what came before it. The result may
// hold control values, as the glyph \xe2\x99\xab comes back as byte 0x0E.
std::string cp437_of_utf8(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    std::uint8_t ch = 0;
    const std::size_t n = utf8_glyph(text, i, ch);
    if (n == 0) break;
    out += static_cast<char>(ch);
    i += n;
  }
  return out;
}

Grid decode_sgr(std::string_view bytes, bool utf8, std::string_view line_end) {
  return decode_lines(bytes, utf8, line_end, true);
}

Grid decode_text(std::string_view bytes, std::string_view line_end) {
  // With SGR off, an ESC is reported as a control byte, and the pen keeps its default throughout.
  return decode_lines(bytes, true, line_end, false);
}

Grid decode_pipe(std::string_view bytes) {
  Canvas canvas;
  // False past the end, so a bar with fewer than two bytes after it is drawn as a bar. In
  // "||0712b" the first bar is drawn too, "|07" sets the pen, and "12b" follows, which shows
  // "|12b".
  auto digit = [&](std::size_t at) { return at < bytes.size() && is_digit(bytes[at]); };
  for (std::size_t i = 0; i < bytes.size();) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (const std::size_t n = line_end_at(bytes, i, "\r\n"); n > 0) {
      canvas.new_line();
      i += n;
    } else if (b == '|' && digit(i + 1) && digit(i + 2)) {
      const int code = (bytes[i + 1] - '0') * 10 + (bytes[i + 2] - '0');
      if (code < 16) {
        // A foreground code sets colour and brightness together: "|12" gives 12 & 7 = 4, which is
        // ECMA red 1, and bright. A later "|04" takes the brightness away.
        canvas.pen.fg = ecma_of_pc(code & 7);
        canvas.pen.bright = code >= 8;
      } else if (code < 32) {
        // Codes 16 to 23 are the plain backgrounds and 24 to 31 the same ones with blink: "|28"
        // gives (28 - 16) & 7 = 4, red 1, blinking.
        canvas.pen.bg = ecma_of_pc((code - 16) & 7);
        canvas.pen.blink = code >= 24;
      } else {
        ADD_FAILURE() << "offset " << i << ": pipe code " << code << " is no colour";
      }
      i += 3;
    } else if (is_control(b)) {
      ADD_FAILURE() << "offset " << i << ": control byte " << hex(b);
      ++i;
    } else {
      canvas.put(b, i);
      ++i;
    }
  }
  return canvas.take();
}

Grid decode_ctrl_a(std::string_view bytes) {
  // The index of a letter is its ECMA colour number, from K = 0 and R = 1 to W = 7, so no
  // conversion from the PC's order is needed.
  constexpr std::string_view kForegrounds = "KRGYBMCW";
  Canvas canvas;
  for (std::size_t i = 0; i < bytes.size();) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (const std::size_t n = line_end_at(bytes, i, "\r\n"); n > 0) {
      canvas.new_line();
      i += n;
      continue;
    }
    if (b != 0x01) {
      if (is_control(b)) ADD_FAILURE() << "offset " << i << ": control byte " << hex(b);
      if (!is_control(b)) canvas.put(b, i);
      ++i;
      continue;
    }
    // A Ctrl-A as the last byte gets the code '\0', which matches no branch and ends up in the
    // failure below.
    const char code = i + 1 < bytes.size() ? bytes[i + 1] : '\0';
    if (const std::size_t fg = kForegrounds.find(code); fg != std::string_view::npos) {
      // Changes the colour only; brightness and blink set by "H" and "I" last until "N" resets the
      // whole pen.
      canvas.pen.fg = static_cast<std::uint8_t>(fg);
    } else if (code >= '0' && code <= '7') {
      canvas.pen.bg = static_cast<std::uint8_t>(code - '0');
    } else if (code == 'H') {
      canvas.pen.bright = true;
    } else if (code == 'I') {
      canvas.pen.blink = true;
    } else if (code == 'N') {
      canvas.pen = Pen{};
    } else if (code == 'A') {
      // Ctrl-A and "A" stand for the glyph of byte 1 itself, so "\x01" "AN" shows that glyph and
      // then an N.
      canvas.put(0x01, i);
    } else {
      ADD_FAILURE() << "offset " << i << ": Ctrl-A " << hex(code) << " is no code of a colour";
    }
    i += 2;
  }
  return canvas.take();
}

Grid decode_html(std::string_view bytes) {
  constexpr std::string_view kScreen = "<div class=\"screen\">\n";
  constexpr std::string_view kTail = "</div>\n</body>\n</html>\n";
  const std::size_t start = bytes.find(kScreen);
  if (start == std::string_view::npos || bytes.size() < kTail.size() ||
      bytes.substr(bytes.size() - kTail.size()) != kTail) {
    ADD_FAILURE() << "no screen between the head and the tail of the page";
    return {};
  }
  Canvas canvas;
  std::string_view rest = bytes.substr(start + kScreen.size());
  rest.remove_suffix(kTail.size());
  // Consumes `token` only when `rest` starts with it; on false nothing has moved, so the callers
  // can try one token after another.
  auto take = [&](std::string_view token) {
    if (rest.substr(0, token.size()) != token) return false;
    rest.remove_prefix(token.size());
    return true;
  };
  // `rest` is always a suffix of the page without its tail, so what is missing from its front
  // gives the position in `bytes`.
  auto offset = [&] { return bytes.size() - kTail.size() - rest.size(); };
  // Text, and <span> runs of classes; a run holds no markup but the four
  // entities.
  auto text = [&] {
    const std::size_t end = rest.find('<');
    std::string run(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    std::string plain;
    for (std::size_t i = 0; i < run.size();) {
      bool entity = false;
      // Each entity is replaced once and skipped, and its result is not read again: "&amp;lt;"
      // shows as "&lt;", not as "<".
      for (const auto& [name, c] : {std::pair<std::string_view, char>{"&lt;", '<'},
                                    {"&gt;", '>'},
                                    {"&quot;", '"'},
                                    {"&amp;", '&'}}) {
        if (std::string_view(run).substr(i, name.size()) == name) {
          plain += c;
          i += name.size();
          entity = true;
          break;
        }
      }
      if (entity) continue;
      if (run[i] == '&' || run[i] == '>' || run[i] == '"') {
        ADD_FAILURE() << "offset " << offset() << ": markup in a run: " << run;
      }
      plain += run[i++];
    }
    // Converted after the entities are resolved, so that each glyph, whatever its length in UTF-8,
    // fills one cell.
    const std::string cp437 = cp437_of_utf8(plain);
    for (const char c : cp437) canvas.put(static_cast<std::uint8_t>(c), offset());
  };
  while (!rest.empty()) {
    if (!take("<div>")) {
      ADD_FAILURE() << "offset " << offset() << ": a row that is no <div>";
      break;
    }
    while (!take("</div>\n")) {
      if (take("<span class=\"")) {
        const std::size_t end = rest.find("\">");
        const std::string classes(rest.substr(0, end));
        rest.remove_prefix(end + 2);
        // The classes of a span say its whole look, so each starts from the default pen and
        // inherits nothing from the span before.
        canvas.pen = Pen{};
        for (std::size_t at = 0; at < classes.size();) {
          // For the last class find() gives npos, and min() turns that into the end of the string;
          // `at` then passes the end and the loop stops.
          const std::size_t space = std::min(classes.find(' ', at), classes.size());
          const std::string name = classes.substr(at, space - at);
          if (name == "k") {
            canvas.pen.blink = true;
          } else if (name[0] == 'f' && std::stoi(name.substr(1)) < 16) {
            const int f = std::stoi(name.substr(1));
            // One number holds colour and brightness: "f12" is 12 & 7 = 4 and bright, "f4" the
            // same colour without it. The numbers are already in ECMA order.
            canvas.pen.fg = static_cast<std::uint8_t>(f & 7);
            canvas.pen.bright = f >= 8;
          } else if (name[0] == 'b' && std::stoi(name.substr(1)) < 8) {
            canvas.pen.bg = static_cast<std::uint8_t>(std::stoi(name.substr(1)));
          } else {
            ADD_FAILURE() << "offset " << offset() << ": class " << name;
          }
          at = space + 1;
        }
        text();
        if (!take("</span>")) {
          ADD_FAILURE() << "offset " << offset() << ": a span holds markup";
          return canvas.take();
        }
        // Text outside a span is drawn with the default pen.
        canvas.pen = Pen{};
      } else if (!rest.empty() && rest[0] != '<') {
        text();
      } else {
        ADD_FAILURE() << "offset " << offset() << ": unknown markup " << rest.substr(0, 20);
        return canvas.take();
      }
    }
    canvas.new_line();
  }
  return canvas.take();
}

namespace {

bool is_upper_hex(char c) { return is_digit(c) || (c >= 'A' && c <= 'F'); }

// The length of the code `reader` reads at `at`, 0 for none; `own` is set
// when it is one of the colour codes of `format`.
std::size_t code_at(HostReader reader, Format format, std::string_view b, std::size_t at,
                    bool& own) {
  own = false;
  // Gives '\0' past the end, which is no digit, no upper-case letter and a control byte, so a code
  // cut off by the end does not match by accident.
  auto byte = [&](std::size_t i) { return at + i < b.size() ? b[at + i] : '\0'; };
  const char c = b[at];
  if (format == Format::kAnsi || format == Format::kUtf8) {
    // SGR, which the readers of decode_sgr() check; the control sequence
    // itself is no host's code.
    if (c == 0x1B && byte(1) == '[') {
      std::size_t end = at + 2;
      while (end < b.size() && (is_digit(b[end]) || b[end] == ';')) ++end;
      if (end < b.size() && b[end] == 'm') {
        own = true;
        return end - at + 1;
      }
    }
  }
  // Tested ahead of the switch because all four readers take a bar and two digits as a code. In
  // the pipe form only values below 32 are its own; "|45" there is still reported.
  const bool pipe_colour = c == '|' && is_digit(byte(1)) && is_digit(byte(2));
  if (pipe_colour) {
    own = format == Format::kPipe && (byte(1) - '0') * 10 + (byte(2) - '0') < 32;
    return 3;
  }
  switch (reader) {
    case HostReader::kSynchronet:
      if (c == 0x01) {
        own = format == Format::kCtrlA &&
              std::string_view("KRGYBMCW01234567HINA").find(byte(1)) != std::string_view::npos &&
              byte(1) != '\0';
        // A Ctrl-A with nothing after it still counts, with length 1.
        return at + 1 < b.size() ? 2 : 1;
      }
      if (c == '@') {
        // A closing "@" before any space or control byte makes the whole stretch one code, tried
        // before "@X" and two hex digits. In "@X0@X07F" the code is therefore "@X0@", and the
        // "X07F" left over is plain text.
        for (std::size_t i = at + 1; i < b.size(); ++i) {
          const unsigned char x = static_cast<unsigned char>(b[i]);
          if (x == '@') return i - at + 1;
          if (x == ' ' || is_control(x)) break;
        }
        if (byte(1) == 'X' && is_upper_hex(byte(2)) && is_upper_hex(byte(3))) return 4;
      }
      return 0;
    case HostReader::kMystic: {
      const unsigned char x = static_cast<unsigned char>(byte(1));
      const unsigned char y = static_cast<unsigned char>(byte(2));
      // "||" is a bar shown: the second one may begin a code.
      if (c == '|' && x != '|' && !is_control(x) && !is_control(y)) return 3;
      return 0;
    }
    case HostReader::kEnigma:
      // The casts are needed because isupper() is undefined for negative values, which a plain
      // char above 0x7F can have.
      if (c == '%' && std::isupper(static_cast<unsigned char>(byte(1))) &&
          std::isupper(static_cast<unsigned char>(byte(2)))) {
        return 3;
      }
      return 0;
    case HostReader::kWwiv: return c == 0x03 && is_digit(byte(1)) ? 2 : 0;
  }
  return 0;
}

}  // namespace

std::vector<std::string> host_codes_in(HostReader reader, Format format, std::string_view bytes) {
  std::vector<std::string> found;
  for (std::size_t i = 0; i < bytes.size();) {
    bool own = false;
    const std::size_t n = code_at(reader, format, bytes, i, own);
    // Where no code starts the scan moves one byte; after a code it skips all of it, own or not,
    // so bytes inside one are never taken as the start of another.
    if (n == 0) {
      ++i;
      continue;
    }
    if (!own) {
      std::string code;
      for (const char c : bytes.substr(i, n)) {
        // Control bytes are spelled out to keep the message readable: Ctrl-A and N at the start
        // gives "offset 0: 0x01N".
        code += is_control(static_cast<unsigned char>(c)) ? hex(c) : std::string(1, c);
      }
      found.push_back("offset " + std::to_string(i) + ": " + code);
    }
    i += n;
  }
  return found;
}

Grid decode(Format format, std::string_view bytes) {
  switch (format) {
    // ANSI and UTF-8 share one reader and differ only in how a character is decoded: one byte each
    // here, a UTF-8 sequence in the next case.
    case Format::kAnsi: return decode_sgr(bytes, false, "\r\n");
    case Format::kUtf8: return decode_sgr(bytes, true, "\r\n");
    case Format::kText: return decode_text(bytes, "\r\n");
    case Format::kPipe: return decode_pipe(bytes);
    case Format::kCtrlA: return decode_ctrl_a(bytes);
    case Format::kHtml: return decode_html(bytes);
  }
  return {};
}

}  // namespace mirzel::testing
