// The screen as one web page: UTF-8 HTML with its style sheet inside, no
// script and nothing fetched from elsewhere. Each row is a line of text in
// runs of one colour, so a row selects and copies as its text and a screen
// reader reads rows; the 80 columns scale to the width of the window.
#include <string>

#include "host/console_text.h"
#include "view/cp437.h"
#include "view/writers.h"

namespace mirzel {
namespace {

// The 16 colours of a VGA text screen: f0-f7 the normal foregrounds,
// f8-f15 the bright ones, b0-b7 the backgrounds, in ECMA-48 order (1 red,
// 4 blue); k blinks the foreground, as a PC screen does.
//
// The screen is 80ch wide. font-size-adjust sets every font's "0" to 0.6
// of the font size, the advance of the usual monospace fonts (DejaVu Sans
// Mono's is 0.602), so 80 columns are 48 font sizes: a column is 10 px
// where the window has room, and the window's width less the margins
// where it has not (a 412 px phone shows all 80).
constexpr std::string_view kHead = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="generator" content="mirzel-view">
<title>)";
constexpr std::string_view kStyle = R"(</title>
<style>
html { background: #000; }
body { margin: 0; padding: 16px 0; }
.screen { margin: 0 auto; width: 80ch; color: #aaaaaa;
  font-family: "DejaVu Sans Mono", "Liberation Mono", monospace; font-size-adjust: ch-width 0.6;
  font-size: min(16.667px, calc((100vw - 8px) / 48)); line-height: 1.2; }
.screen div { height: 1.2em; white-space: pre; }
.f0 { color: #000000; } .f1 { color: #aa0000; } .f2 { color: #00aa00; } .f3 { color: #aa5500; }
.f4 { color: #0000aa; } .f5 { color: #aa00aa; } .f6 { color: #00aaaa; } .f7 { color: #aaaaaa; }
.f8 { color: #555555; } .f9 { color: #ff5555; } .f10 { color: #55ff55; } .f11 { color: #ffff55; }
.f12 { color: #5555ff; } .f13 { color: #ff55ff; } .f14 { color: #55ffff; } .f15 { color: #ffffff; }
.b0 { background: #000000; } .b1 { background: #aa0000; } .b2 { background: #00aa00; }
.b3 { background: #aa5500; } .b4 { background: #0000aa; } .b5 { background: #aa00aa; }
.b6 { background: #00aaaa; } .b7 { background: #aaaaaa; }
.k { animation: blink 1.067s step-end infinite; }
@keyframes blink { 50% { color: transparent; } }
@media (prefers-reduced-motion: reduce) { .k { animation: none; } }
</style>
</head>
<body>
<div class="screen">
)";
constexpr std::string_view kTail = "</div>\n</body>\n</html>\n";

void append_escaped(char c, std::string& out) {
  switch (c) {
    case '<': out += "&lt;"; return;
    case '>': out += "&gt;"; return;
    case '&': out += "&amp;"; return;
    case '"': out += "&quot;"; return;
    default: out += c; return;
  }
}

// `text` as the page's title: its UTF-8 characters kept, every byte that
// begins none, and every control character, as U+FFFD.
void append_title(std::string_view text, std::string& out) {
  for (std::size_t at = 0; at < text.size();) {
    // A TAB too: a title is one line of text.
    const std::size_t n = text[at] == '\t' ? 0 : shown_utf8_length_at(text, at);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++at;
      continue;
    }
    for (std::size_t i = 0; i < n; ++i) append_escaped(text[at + i], out);
    at += n;
  }
}

// Appended piece by piece: g++ 12 at -O3 takes "f" + std::to_string() for
// an overlapping copy (-Wrestrict).
void append_classes(const Pen& pen, std::string& out) {
  out += 'f';
  out += std::to_string(pen.fg + (pen.bright ? 8 : 0));
  out += " b";
  out += static_cast<char>('0' + pen.bg);
  if (pen.blink) out += " k";
}

// `pen` with the foreground of the first cell from `at` that shows ink in
// its background and blink; as it is when a change of those comes first.
Pen ink_ahead(const Row& cells, int at, int used, Pen pen) {
  for (int c = at; c < used; ++c) {
    const Pen& p = cells[c].pen;
    if (p.bg != pen.bg || p.blink != pen.blink) break;
    if (shows_ink(cells[c].ch)) {
      pen.fg = p.fg;
      pen.bright = p.bright;
      break;
    }
  }
  return pen;
}

class HtmlWriter final : public Writer {
 public:
  HtmlWriter(ByteSink& out, std::string_view title) : out_(out), title_(title) {
    line_.reserve(kRowBytes);
  }

  void begin() override {
    std::string head(kHead);
    append_title(title_, head);
    head += kStyle;
    out_.append(head);
  }

  // One <div> a row; a run of cells in the default rendition is text, a
  // run in another a <span> of its classes. A SPACE shows no foreground,
  // so a run that begins with one takes the foreground of the first cell
  // with ink it can hold: rows break into as few runs as their colours
  // allow.
  void row(std::uint64_t, const Row& cells, int width) override {
    line_ = "<div>";
    const int used = used_columns(cells, width);
    Pen pen;
    for (int c = 0; c < used; ++c) {
      Pen next = pen_for(cells[c], pen);
      if (c == 0 || next != pen) {
        if (!shows_ink(cells[c].ch)) next = ink_ahead(cells, c, used, next);
        if (c == 0 || next != pen) {
          if (c > 0 && pen != Pen{}) line_ += "</span>";
          pen = next;
          if (pen != Pen{}) {
            line_ += "<span class=\"";
            append_classes(pen, line_);
            line_ += "\">";
          }
        }
      }
      const std::uint8_t ch = cells[c].ch;
      if (ch < 0x80 && ch >= 0x20 && ch != 0x7F) {
        append_escaped(static_cast<char>(ch), line_);
      } else {
        append_glyph_utf8(ch, line_);
      }
    }
    if (used > 0 && pen != Pen{}) line_ += "</span>";
    line_ += "</div>\n";
    out_.append(line_);
  }

  void end() override { out_.append(kTail); }

 private:
  ByteSink& out_;
  const std::string title_;
  std::string line_;
};

}  // namespace

std::unique_ptr<Writer> html_writer(ByteSink& out, std::string_view title) {
  return std::make_unique<HtmlWriter>(out, title);
}

}  // namespace mirzel
