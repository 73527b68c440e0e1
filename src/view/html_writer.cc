// The screen as one web page: UTF-8 HTML with its style sheet inside, no
// script and nothing fetched from elsewhere. Every cell is a box of its own
// size, so the 80 columns stay in line whatever font draws the glyphs.
#include <string>

#include "view/cp437.h"
#include "view/writers.h"

namespace mirzel {
namespace {

// The 16 colours of a VGA text screen: f0-f7 the normal foregrounds,
// f8-f15 the bright ones, b0-b7 the backgrounds, in ECMA-48 order (1 red,
// 4 blue); k blinks the foreground, as a PC screen does.
constexpr std::string_view kHead = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width">
<meta name="generator" content="mirzel-view">
<title>)";
constexpr std::string_view kStyle = R"(</title>
<style>
body { margin: 0; padding: 16px; background: #000; }
.screen { width: 800px; font: 16.6px/20px "DejaVu Sans Mono", "Liberation Mono", monospace;
  color: #aaaaaa; }
.screen div { height: 20px; white-space: pre; }
.screen i { display: inline-block; width: 10px; height: 20px; font-style: normal;
  text-align: center; vertical-align: top; overflow: hidden; }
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

void append_escaped(std::string_view text, std::string& out) {
  for (const char c : text) {
    if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '&') {
      out += "&amp;";
    } else if (c == '"') {
      out += "&quot;";
    } else {
      out += c;
    }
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

class HtmlWriter final : public Writer {
 public:
  HtmlWriter(ByteSink& out, std::string_view title) : out_(out), title_(title) {}

  void begin() override {
    std::string head(kHead);
    append_escaped(title_, head);
    head += kStyle;
    out_.append(head);
  }

  // One <div> a row, one <span> a run of cells in a rendition other than
  // the default one, one <i> a cell.
  void row(std::uint64_t, const Row& cells) override {
    line_ = "<div>";
    const int used = used_columns(cells);
    Pen pen;
    for (int c = 0; c < used; ++c) {
      const Pen next = pen_for(cells[c], pen);
      if (next != pen) {
        if (pen != Pen{}) line_ += "</span>";
        pen = next;
        if (pen != Pen{}) {
          line_ += "<span class=\"";
          append_classes(pen, line_);
          line_ += "\">";
        }
      }
      line_ += "<i>";
      glyph_.clear();
      append_glyph_utf8(cells[c].ch, glyph_);
      append_escaped(glyph_, line_);
      line_ += "</i>";
    }
    if (pen != Pen{}) line_ += "</span>";
    line_ += "</div>\n";
    out_.append(line_);
  }

  void end() override { out_.append(kTail); }

 private:
  ByteSink& out_;
  const std::string title_;
  std::string line_;
  std::string glyph_;
};

}  // namespace

std::unique_ptr<Writer> html_writer(ByteSink& out, std::string_view title) {
  return std::make_unique<HtmlWriter>(out, title);
}

}  // namespace mirzel
