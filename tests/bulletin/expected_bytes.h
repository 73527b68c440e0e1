// Bulletin bytes as the tests expect them, spelled piece by piece from the
// frame row tables, and the configuration files the tests feed a run.
#ifndef MIRZEL_TESTS_BULLETIN_EXPECTED_BYTES_H_
#define MIRZEL_TESTS_BULLETIN_EXPECTED_BYTES_H_

#include <cstddef>
#include <string>
#include <vector>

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

// The console banner: CR LF, CR LF, a 19-byte title line ending in the
// version, CR LF, a 38-byte notice line ending in "1992", CR LF, CR LF.
inline constexpr std::size_t kBannerBytes = 67;
inline bool starts_with_banner(const std::string& console) {
  return console.size() >= kBannerBytes && console.compare(0, 4, kCrLf + kCrLf) == 0 &&
         console.compare(19, 6, " 1.0" + kCrLf) == 0 &&
         console.compare(59, 8, "1992\r\n\r\n") == 0 && console.find(kCrLf, 4) == 23 &&
         console.find(kCrLf, 25) == 63;
}

// A single failure report: CR LF, the message, " in " and the location
// words, CR LF, with no line end inside.
inline bool is_report(const std::string& text, const std::string& message) {
  const std::string start = kCrLf + message + " in ";
  return text.size() > start.size() + 2 && text.compare(0, start.size(), start) == 0 &&
         text.find(kCrLf, 2) == text.size() - 2;
}

struct CfgNet {
  std::string name, log, kind;
};

// A MIRZEL.CFG: three free lines, the five header fields, a free line,
// then five lines per network.
inline std::string config_text(const std::string& top, const std::string& bottom,
                               const std::string& style, const std::string& path1,
                               const std::string& path2, const std::vector<CfgNet>& nets = {}) {
  std::string out = "free 1\r\nfree 2\r\nfree 3\r\n";
  for (const std::string* s : {&top, &bottom, &style, &path1, &path2}) out += *s + kCrLf;
  out += "free 9\r\n";
  for (const CfgNet& n : nets) {
    out += n.name + kCrLf + n.log + kCrLf + n.kind + kCrLf + "spare 4\r\nspare 5\r\n";
  }
  return out;
}

}  // namespace mirzel::testing::expected

#endif  // MIRZEL_TESTS_BULLETIN_EXPECTED_BYTES_H_
