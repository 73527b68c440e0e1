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

std::string n_of(std::size_t n, char c) { return std::string(n, c); }
std::string sp(std::size_t n) { return n_of(n, ' '); }
std::string esc(std::string_view seq) {
  std::string out(1, kEsc);
  out.append(seq);
  return out;
}

struct Rows {
  std::string r1, r2, r3;
};

Rows header_rows(Style style) {
  const std::string low = n_of(46, kLowerHalf);
  const std::string up = n_of(46, kUpperHalf);
  switch (style) {
    case Style::kX:
      return {"@X0F" + sp(16) + low + "@X07",
              "@X0F" + sp(16) + "@X79" + sp(13) + "Network  Statistics" + sp(14) + "@X07",
              "@X0F" + sp(16) + "@X03" + up};
    case Style::kA:
      return {esc("[40m") + esc("[39m") + esc("[16C") + esc("[0;1m") + low,
              esc("[16C") + esc("[47m") + sp(13) + esc("[34m") + "Network  Statistics" + sp(14) +
                  esc("[40m"),
              esc("[47m") + esc("[16C") + esc("[0;36m") + up + esc("[40m")};
    case Style::kI: break;
  }
  return {sp(16) + low, sp(29) + "Network Statistics" + sp(15), sp(16) + up};
}

Rows footer_rows(Style style) {
  const std::string low = n_of(46, kLowerHalf);
  const std::string up = n_of(46, kUpperHalf);
  switch (style) {
    case Style::kX:
      return {"@X0F" + sp(16) + low + "@X07",
              "@X0F" + sp(16) + "@X79" + sp(42) + "qvx" + sp(1) + "@X07",
              "@X0F" + sp(16) + "@X03" + up + "@X07"};
    case Style::kA:
      return {esc("[16C") + esc("[1;37m") + low + esc("[40m"),
              esc("[16C") + esc("[47m") + esc("[34m") + sp(42) + "qvx" + sp(1) + esc("[40m"),
              esc("[47m") + esc("[16C") + esc("[0;36m") + up + esc("[40m") + esc("[0m")};
    case Style::kI: break;
  }
  return {sp(16) + low, sp(58) + "qvx" + sp(1), sp(16) + up};
}

}  // namespace

std::string upper_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::optional<Style> style_of(std::string_view letter) {
  const std::string upper = upper_ascii(letter);
  if (upper == "X") return Style::kX;
  if (upper == "A") return Style::kA;
  if (upper == "I") return Style::kI;
  return std::nullopt;
}

std::string header_block(Style style, std::string_view row_sep) {
  const Rows rows = header_rows(style);
  std::string out = rows.r1;
  out.append(row_sep).append(rows.r2).append(row_sep).append(rows.r3);
  return out;
}

std::string footer_block(Style style, std::string_view row_sep) {
  const Rows rows = footer_rows(style);
  std::string out = rows.r1;
  out.append(row_sep).append(rows.r2).append(row_sep).append(rows.r3).append(row_sep);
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
  state.header_block = header_block(*style, state.row_sep);
  check_break(state, at(7));
  state.footer_block = footer_block(*style, state.row_sep);
}

}  // namespace mirzel
