// Frame rows of styles X ("@X" colour codes), A (ANSI) and I (plain).
#include "bulletin/frames.h"

#include "failure/run_end.h"
#include "host/print_line.h"
#include "run/run_state.h"

namespace mirzel {
namespace {

constexpr char kEsc = '\x1b';
constexpr char kLowerHalf = '\xdc';
constexpr char kUpperHalf = '\xdf';

// A block is built by appending its pieces to the block's own text, which
// keeps its room from pass to pass.
class Rows {
 public:
  explicit Rows(std::string& out) : out_(out) {}
  Rows& text(std::string_view t) {
    out_.append(t);
    return *this;
  }
  Rows& spaces(std::size_t n) {
    out_.append(n, ' ');
    return *this;
  }
  Rows& lower_bar() {
    out_.append(46, kLowerHalf);
    return *this;
  }
  Rows& upper_bar() {
    out_.append(46, kUpperHalf);
    return *this;
  }
  Rows& esc(std::string_view seq) {
    out_.push_back(kEsc);
    out_.append(seq);
    return *this;
  }

 private:
  std::string& out_;
};

void header_rows(Style style, std::string_view sep, std::string& out) {
  Rows r(out);
  switch (style) {
    case Style::kX:
      r.text("@X0F").spaces(16).lower_bar().text("@X07").text(sep);
      r.text("@X0F").spaces(16).text("@X79").spaces(13).text("Network  Statistics").spaces(14);
      r.text("@X07").text(sep);
      r.text("@X0F").spaces(16).text("@X03").upper_bar();
      return;
    case Style::kA:
      r.esc("[40m").esc("[39m").esc("[16C").esc("[0;1m").lower_bar().text(sep);
      r.esc("[16C").esc("[47m").spaces(13).esc("[34m").text("Network  Statistics").spaces(14);
      r.esc("[40m").text(sep);
      r.esc("[47m").esc("[16C").esc("[0;36m").upper_bar().esc("[40m");
      return;
    case Style::kI: break;
  }
  r.spaces(16).lower_bar().text(sep);
  r.spaces(29).text("Network Statistics").spaces(15).text(sep);
  r.spaces(16).upper_bar();
}

void footer_rows(Style style, std::string_view sep, std::string& out) {
  Rows r(out);
  switch (style) {
    case Style::kX:
      r.text("@X0F").spaces(16).lower_bar().text("@X07").text(sep);
      r.text("@X0F").spaces(16).text("@X79").spaces(42).text("qvx").spaces(1).text("@X07");
      r.text(sep);
      r.text("@X0F").spaces(16).text("@X03").upper_bar().text("@X07").text(sep);
      return;
    case Style::kA:
      r.esc("[16C").esc("[1;37m").lower_bar().esc("[40m").text(sep);
      r.esc("[16C").esc("[47m").esc("[34m").spaces(42).text("qvx").spaces(1).esc("[40m");
      r.text(sep);
      r.esc("[47m").esc("[16C").esc("[0;36m").upper_bar().esc("[40m").esc("[0m").text(sep);
      return;
    case Style::kI: break;
  }
  r.spaces(16).lower_bar().text(sep);
  r.spaces(58).text("qvx").spaces(1).text(sep);
  r.spaces(16).upper_bar().text(sep);
}

}  // namespace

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
  out.clear();
  header_rows(style, row_sep, out);
}

void build_footer_block(Style style, std::string_view row_sep, std::string& out) {
  out.clear();
  footer_rows(style, row_sep, out);
}

std::string header_block(Style style, std::string_view row_sep) {
  std::string out;
  build_header_block(style, row_sep, out);
  return out;
}

std::string footer_block(Style style, std::string_view row_sep) {
  std::string out;
  build_footer_block(style, row_sep, out);
  return out;
}

void disp_out(RunState& state) {
  auto at = [](std::uint16_t n) { return Step{routine::kDispOut, n}; };
  check_break(state, at(1));
  const std::optional<Style> style = style_of(state.run_config.style_letter);
  check_break(state, at(2));
  if (!style) {
    check_break(state, at(3));
    state.host.clear_screen();
    check_break(state, at(4));
    print_line(state.host, kInvalidStyleText);
    check_break(state, at(5));
    leave_run(state, {EndKind::kInvalidStyle, {}, 0});
  }
  check_break(state, at(6));
  build_header_block(*style, state.row_sep, state.header_block);
  check_break(state, at(7));
  build_footer_block(*style, state.row_sep, state.footer_block);
}

}  // namespace mirzel
