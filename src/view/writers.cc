// The names of the forms, the writer of each, and what the writers share.
#include "view/writers.h"

#include "view/cp437.h"

namespace mirzel {

// Turns a form's name into its Format and a Format into its writer, and holds the byte work the
// writers share. A HostText first takes down a row as a host would read it; breaks_here() then
// looks for a code from one cell on and words the warning.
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
  // Each named Format has returned above; only a value outside the enum comes here.
  return nullptr;
}

char* put_sgr(const Pen& pen, char* out) {
  *out++ = '\x1b';
  *out++ = '[';
  *out++ = '0';
  if (pen == Pen{}) {
    *out++ = 'm';
    return out;
  }
  // The leading 0 has cleared the old rendition, so only what is set is added: bright, fg 3 and bg
  // 4 give ESC [0;1;33;44m. Each colour must be 0 to 7, one digit.
  if (pen.bright) {
    *out++ = ';';
    *out++ = '1';
  }
  if (pen.blink) {
    *out++ = ';';
    *out++ = '5';
  }
  *out++ = ';';
  *out++ = '3';
  *out++ = static_cast<char>('0' + pen.fg);
  *out++ = ';';
  *out++ = '4';
  *out++ = static_cast<char>('0' + pen.bg);
  *out++ = 'm';
  return out;
}

std::string sgr_of(const Pen& pen) {
  char bytes[kSgrBytes];
  // No NUL ends the buffer; the string is made from its start and the end put_sgr() gives.
  return {bytes, put_sgr(pen, bytes)};
}

HostText::HostText(const Row& cells, int used, TextKind kind) : used_(used) {
  // One byte stands for each cell, even where the form writes several in UTF-8, so an index in
  // bytes_ is also the cell's. `used` must not exceed kColumns.
  for (int c = 0; c < used; ++c) {
    const std::uint8_t ch = cells[c].ch;
    char b = static_cast<char>(ch);
    if (ch < 0x20 || ch == 0x7F) {
      // A character that begins no code and ends none, as a glyph in
      // UTF-8 does; or the stand-in; or a control byte, as a code does.
      b = kind == TextKind::kUtf8                       ? '\x80'
          : kind == TextKind::kCp437CtrlA && ch == 0x01 ? '\0'
                                                        : kControlStandIn;
    }
    bytes_[c] = b;
  }
}

bool HostText::breaks_here(int c, HostCodes codes, std::uint64_t row, Warnings& warnings) const {
  // Bytes from used_ on were never set, so the view stops before them.
  const std::string_view text(bytes_, static_cast<std::size_t>(used_));
  const FoundCode found = host_code_at(text, static_cast<std::size_t>(c), codes);
  if (found.length == 0) return false;
  std::string words = "\"";
  for (const char b : text.substr(static_cast<std::size_t>(c), found.length)) {
    append_glyph_utf8(static_cast<std::uint8_t>(b), words);
  }
  words += "\" reads as a code of ";
  words += hosts_of(found.code);
  words += " (";
  words += what_it_does(found.code);
  words +=
      "); written with a colour code that changes nothing after its first character, "
      "which hosts that read codes from left to right show as the text";
  // `c` counts from 0, the warning's column from 1.
  warnings.cannot_say(row, c + 1, words);
  return true;
}

std::string control_glyph_words(std::uint8_t ch) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string words = "the glyph ";
  append_glyph_utf8(ch, words);
  words += " (byte 0x";
  // High half first, then low: 0x1B gives digits 1 and 11, written "1B".
  words += kDigits[ch >> 4];
  words += kDigits[ch & 15];
  words += ") is a control byte to a terminal; written as \"";
  words += kControlStandIn;
  words += '"';
  return words;
}

}  // namespace mirzel
