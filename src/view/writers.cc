// The names of the forms, the writer of each, and what the writers share.
#include "view/writers.h"

#include "view/cp437.h"

namespace mirzel {

// Maps form names to formats and formats to the factory that builds their writer, and holds the
// helpers writers share. Names match exactly, case included. The helpers keep no state: a caller
// passes its current pen to pen_for() and, if the result differs, sends sgr_of() of it.
std::optional<Format> format_named(std::string_view name) {
  if (name == "ansi") return Format::kAnsi;
  if (name == "utf8") return Format::kUtf8;
  if (name == "pipe") return Format::kPipe;
  if (name == "ctrl-a") return Format::kCtrlA;
  if (name == "html") return Format::kHtml;
  if (name == "text") return Format::kText;
  return std::nullopt;
}

std::unique_ptr<Writer> export_writer(Format format, ByteSink& out, Warnings& warnings,
                                      std::string_view title) {
  switch (format) {
    case Format::kAnsi:
    case Format::kUtf8:
    case Format::kText: return sgr_writer(format, out, warnings);
    case Format::kPipe:
    case Format::kCtrlA: return code_writer(format, out, warnings);
    case Format::kHtml: return html_writer(out, title);
  }
  // Reached only by a value that is none of the enumerators.
  return nullptr;
}

std::string sgr_of(const Pen& pen) {
  if (pen == Pen{}) return "\x1b[0m";
  // The leading 0 clears the old rendition, so the previous pen does not matter: bright 7 on 1
  // gives ESC [0;1;37;41m.
  std::string out = "\x1b[0";
  if (pen.bright) out += ";1";
  if (pen.blink) out += ";5";
  out += ";3";
  out += static_cast<char>('0' + pen.fg);
  out += ";4";
  out += static_cast<char>('0' + pen.bg);
  out += 'm';
  return out;
}

Pen pen_for(const Cell& cell, const Pen& current) {
  Pen next = cell.pen;
  // Background and blink always come from the cell.
  if (!shows_ink(cell.ch)) {
    next.fg = current.fg;
    next.bright = current.bright;
  }
  return next;
}

bool colour_code_text_at(const Row& cells, int used, int at) {
  auto hex = [](std::uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
  // The bound is tested before any cell is read: with 10 used, at 6 reads up to cell 9 and at 7
  // fails.
  return at + 3 < used && cells[at].ch == '@' && cells[at + 1].ch == 'X' && hex(cells[at + 2].ch) &&
         hex(cells[at + 3].ch);
}

std::string control_glyph_words(std::uint8_t ch) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string words = "the glyph ";
  append_glyph_utf8(ch, words);
  words += " (byte 0x";
  words += kDigits[ch >> 4];
  words += kDigits[ch & 15];
  words += ") is a control byte to a terminal; written as \"";
  words += kControlStandIn;
  words += '"';
  return words;
}

}  // namespace mirzel
