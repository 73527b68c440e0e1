// Bulletin bytes as the tests expect them, spelled piece by piece from the
// frame row tables.
#ifndef MIRZEL_TESTS_SUPPORT_EXPECTED_BYTES_H_
#define MIRZEL_TESTS_SUPPORT_EXPECTED_BYTES_H_

#include <cstddef>
#include <string>
#include <vector>

#include "support/binary_run.h"

namespace mirzel::testing::expected {

inline const std::string kCrLf = "\r\n";
inline const std::string kLfCr = "\n\r";  // the row separator inside a block
inline constexpr char kEsc = '\x1b';
inline constexpr char kLowerHalf = '\xdc';
inline constexpr char kUpperHalf = '\xdf';

inline std::string sp(std::size_t n) { return std::string(n, ' '); }
inline std::string dc(std::size_t n) { return std::string(n, kLowerHalf); }
inline std::string df(std::size_t n) { return std::string(n, kUpperHalf); }
inline std::string esc(const std::string& seq) { return std::string(1, kEsc) + seq; }

// The six rows of one style, header rows then footer rows.
struct Rows {
  std::string h1, h2, h3, f1, f2, f3;
};

inline Rows rows_x() {
  return {
      "@X0F" + sp(16) + dc(46) + "@X07",
      "@X0F" + sp(16) + "@X79" + sp(13) + "Network  Statistics" + sp(14) + "@X07",
      "@X0F" + sp(16) + "@X03" + df(46),
      "@X0F" + sp(16) + dc(46) + "@X07",
      "@X0F" + sp(16) + "@X79" + sp(42) + "qvx" + sp(1) + "@X07",
      "@X0F" + sp(16) + "@X03" + df(46) + "@X07",
  };
}

inline Rows rows_a() {
  return {
      esc("[40m") + esc("[39m") + esc("[16C") + esc("[0;1m") + dc(46),
      esc("[16C") + esc("[47m") + sp(13) + esc("[34m") + "Network  Statistics" + sp(14) +
          esc("[40m"),
      esc("[47m") + esc("[16C") + esc("[0;36m") + df(46) + esc("[40m"),
      esc("[16C") + esc("[1;37m") + dc(46) + esc("[40m"),
      esc("[16C") + esc("[47m") + esc("[34m") + sp(42) + "qvx" + sp(1) + esc("[40m"),
      esc("[47m") + esc("[16C") + esc("[0;36m") + df(46) + esc("[40m") + esc("[0m"),
  };
}

inline Rows rows_i() {
  return {
      sp(16) + dc(46),        sp(29) + "Network Statistics" + sp(15),
      sp(16) + df(46),        sp(16) + dc(46),
      sp(58) + "qvx" + sp(1), sp(16) + df(46),
  };
}

// Rows 1 to 3 joined by LF CR; nothing after the header's row 3, LF CR
// after the footer's.
inline std::string header(const Rows& r) { return r.h1 + kLfCr + r.h2 + kLfCr + r.h3; }
inline std::string footer(const Rows& r) { return r.f1 + kLfCr + r.f2 + kLfCr + r.f3 + kLfCr; }

inline const std::string kSubTitle = sp(16) + "Most Recent Mail Run,";

// One network as its two centred lines stand in the bulletin.
struct NetLines {
  std::string name_line;
  std::string time_line;
};

// The whole bulletin: every line followed by CR LF.
inline std::string bulletin(const Rows& r, const std::string& top, const std::string& bottom,
                            const std::vector<NetLines>& nets = {}) {
  std::string out = top + kCrLf + header(r) + kCrLf + kSubTitle + kCrLf;
  for (const NetLines& n : nets) out += " " + kCrLf + n.name_line + kCrLf + n.time_line + kCrLf;
  return out + footer(r) + kCrLf + bottom + kCrLf;
}

// What a bulletin holds up to and including the given entry's name line,
// when the run stops right after it.
inline std::string cut_after_name(const Rows& r, const std::string& top,
                                  const std::vector<NetLines>& complete,
                                  const std::string& name_line) {
  std::string out = top + kCrLf + header(r) + kCrLf + kSubTitle + kCrLf;
  for (const NetLines& n : complete) out += " " + kCrLf + n.name_line + kCrLf + n.time_line + kCrLf;
  return out + " " + kCrLf + name_line + kCrLf;
}

// The console begins with the 67 banner bytes.
inline constexpr std::size_t kBannerBytes = 67;
inline bool starts_with_banner(const std::string& console) {
  return testing::starts_with(console, banner_bytes());
}

// The console after its banner; "<no banner> " and the whole console when
// it does not begin with one, so a failed comparison shows what came instead.
inline std::string after_banner(const std::string& console) {
  return starts_with_banner(console) ? console.substr(kBannerBytes) : "<no banner> " + console;
}

// The text is exactly one failure report of `message`.
inline bool is_report(const std::string& text, const std::string& message) {
  return !text.empty() && report_at(text, 0, message) == text.size();
}

}  // namespace mirzel::testing::expected

#endif  // MIRZEL_TESTS_SUPPORT_EXPECTED_BYTES_H_
