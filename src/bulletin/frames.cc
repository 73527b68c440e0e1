// Frame rows of styles X ("@X" colour codes), A (ANSI) and I (plain).
#include "bulletin/frames.h"

#include <algorithm>
#include <array>

#include "failure/run_end.h"
#include "host/print_line.h"

namespace mirzel {
namespace {

// Frame rows are assembled at compile time into two tables indexed by Style, so building a block
// at run time is one lookup and one copy. disp_out turns the style letter into a Style through
// style_of, then has join string the three rows together with the caller's separator, once for the
// header and once for the footer. A letter that names no style ends the run there, before a block
// is built. In every style the bars and the row between them are 46 columns wide after 16 blank
// columns, and the piece counts in the row builders must keep adding up to that.
constexpr char kEsc = '\x1b';
// In code page 437 these are the half blocks: lower halves above the text row and upper halves
// below it give the panel edges half a row high.
constexpr char kLowerHalf = '\xdc';
constexpr char kUpperHalf = '\xdf';

// One row of a frame, put together piece by piece when a block is built.
class Row {
 public:
  // There is no bounds check at run time and none is needed while rows are built only for
  // constexpr tables: a write past bytes_ is then no constant expression, and the build fails.
  constexpr Row& text(std::string_view t) {
    for (const char c : t) bytes_[size_++] = c;
    return *this;
  }
  constexpr Row& spaces(std::size_t n) { return repeat(' ', n); }
  constexpr Row& lower_bar() { return repeat(kLowerHalf, 46); }
  constexpr Row& upper_bar() { return repeat(kUpperHalf, 46); }
  constexpr Row& esc(std::string_view seq) {
    bytes_[size_++] = kEsc;
    return text(seq);
  }
  // The view points into this Row, so the Row must outlive it; the rows join reads live in the
  // static tables.
  constexpr std::string_view view() const { return {bytes_.data(), size_}; }

 private:
  constexpr Row& repeat(char c, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) bytes_[size_++] = c;
    return *this;
  }
  std::array<char, 80> bytes_{};  // the longest row is 74 bytes
  std::size_t size_ = 0;
};

struct Rows {
  Row r1, r2, r3;
};

constexpr Rows header_rows(Style style) {
  Rows h;
  switch (style) {
    case Style::kX:
      h.r1.text("@X0F").spaces(16).lower_bar().text("@X07");
      // 13 + 19 + 14 = 46, the width of the bars. With the colour codes and the margin the row
      // takes 4 + 16 + 4 + 46 + 4 = 74 bytes.
      h.r2.text("@X0F").spaces(16).text("@X79").spaces(13).text("Network  Statistics").spaces(14);
      h.r2.text("@X07");
      h.r3.text("@X0F").spaces(16).text("@X03").upper_bar();
      return h;
    case Style::kA:
      // "[16C" moves the cursor 16 columns right without writing, where the other styles write 16
      // spaces.
      h.r1.esc("[40m").esc("[39m").esc("[16C").esc("[0;1m").lower_bar();
      h.r2.esc("[16C").esc("[47m").spaces(13).esc("[34m").text("Network  Statistics").spaces(14);
      h.r2.esc("[40m");
      h.r3.esc("[47m").esc("[16C").esc("[0;36m").upper_bar().esc("[40m");
      return h;
    case Style::kI: break;
  }
  h.r1.spaces(16).lower_bar();
  // The plain title has one space between its words, 18 bytes instead of 19, so 15 spaces follow
  // it to keep the width: 16 + 13 + 18 + 15 = 62, as in the bar rows.
  h.r2.spaces(29).text("Network Statistics").spaces(15);
  h.r3.spaces(16).upper_bar();
  return h;
}

constexpr Rows footer_rows(Style style) {
  Rows f;
  switch (style) {
    case Style::kX:
      f.r1.text("@X0F").spaces(16).lower_bar().text("@X07");
      f.r2.text("@X0F").spaces(16).text("@X79").spaces(42).text("qvx").spaces(1).text("@X07");
      f.r3.text("@X0F").spaces(16).text("@X03").upper_bar().text("@X07");
      return f;
    case Style::kA:
      f.r1.esc("[16C").esc("[1;37m").lower_bar().esc("[40m");
      f.r2.esc("[16C").esc("[47m").esc("[34m").spaces(42).text("qvx").spaces(1).esc("[40m");
      f.r3.esc("[47m").esc("[16C").esc("[0;36m").upper_bar().esc("[40m").esc("[0m");
      return f;
    case Style::kI: break;
  }
  f.r1.spaces(16).lower_bar();
  f.r2.spaces(58).text("qvx").spaces(1);
  f.r3.spaces(16).upper_bar();
  return f;
}

// Every style's rows, put together once by the compiler: a block is built
// by copying them.
constexpr Rows kHeaderRows[] = {header_rows(Style::kX), header_rows(Style::kA),
                                header_rows(Style::kI)};
// Both tables are indexed by the value of Style, so their entries must stay in the order of the
// enum: kX, kA, kI.
constexpr Rows kFooterRows[] = {footer_rows(Style::kX), footer_rows(Style::kA),
                                footer_rows(Style::kI)};

// `sep` must not point into `out`, which is resized and overwritten while `sep` is still being
// read. With plain rows of 62 bytes and a 2-byte separator, a header takes 3 * 62 + 2 * 2 = 190
// bytes and a footer 192.
void join(const Rows& rows, std::string_view sep, bool sep_after_last, std::string& out) {
  const std::string_view parts[] = {rows.r1.view(), sep,
                                    rows.r2.view(), sep,
                                    rows.r3.view(), sep_after_last ? sep : std::string_view()};
  // The sizes are summed first so that `out` is resized once and the copy fills it exactly.
  std::size_t size = 0;
  for (const std::string_view part : parts) size += part.size();
  out.resize(size);
  char* at = out.data();
  for (const std::string_view part : parts) at = std::copy(part.begin(), part.end(), at);
}

}  // namespace

// Plain comparisons keep the locale out of it, and bytes above 0x7f, negative where char is
// signed, pass through unchanged.
char upper_ascii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = upper_ascii(c);
  return out;
}

std::optional<Style> style_of(std::string_view letter) {
  // Compared whole: a letter with anything before or after it is none.
  if (letter.size() != 1) return std::nullopt;
  switch (upper_ascii(letter.front())) {
    case 'X': return Style::kX;
    case 'A': return Style::kA;
    case 'I': return Style::kI;
    default: return std::nullopt;
  }
}

void build_header_block(Style style, std::string_view row_sep, std::string& out) {
  join(kHeaderRows[static_cast<int>(style)], row_sep, false, out);
}

void build_footer_block(Style style, std::string_view row_sep, std::string& out) {
  join(kFooterRows[static_cast<int>(style)], row_sep, true, out);
}

FrameBlocks disp_out(RunContext& ctx, std::string_view style_letter, std::string_view row_sep) {
  auto at = [](std::uint16_t n) { return Step{routine::kDispOut, n}; };
  ctx.check_break(at(1));
  const std::optional<Style> style = style_of(style_letter);
  ctx.check_break(at(2));
  if (!style) {
    ctx.check_break(at(3));
    ctx.host().clear_screen();
    ctx.check_break(at(4));
    print_line(ctx.host(), kInvalidStyleText);
    ctx.check_break(at(5));
    // This call has to end the run: the code after the block dereferences `style`, which is empty
    // here.
    leave_invalid_style(ctx, style_letter);
  }
  FrameBlocks blocks;
  ctx.check_break(at(6));
  build_header_block(*style, row_sep, blocks.header_block);
  ctx.check_break(at(7));
  build_footer_block(*style, row_sep, blocks.footer_block);
  return blocks;
}

}  // namespace mirzel
