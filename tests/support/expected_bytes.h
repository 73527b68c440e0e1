// Bulletin bytes as the tests expect them: the frame blocks as the golden
// bulletins hold them, the lines a pass writes around them, the banner and
// the failure report.
#ifndef MIRZEL_TESTS_SUPPORT_EXPECTED_BYTES_H_
#define MIRZEL_TESTS_SUPPORT_EXPECTED_BYTES_H_

#include <cstddef>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bulletin/frames.h"
#include "support/binary_run.h"

namespace mirzel::testing::expected {

inline const std::string kCrLf = "\r\n";
inline const std::string kLfCr = "\n\r";  // the row separator inside a block

inline std::string sp(std::size_t n) { return std::string(n, ' '); }
inline std::string esc(const std::string& seq) { return "\x1b" + seq; }

// The golden bulletin of `style`: tests/bulletin/golden/style_*.golden,
// literal bytes, not made by the program. Each is the bulletin of
// the two-network board of bulletin/passes_test.cc (for style A, its ANSI
// file; its plain file is style I's); empty when the file cannot be read.
inline std::string golden(Style style) {
  const char* const names[] = {"style_x", "style_a", "style_i"};  // indexed by Style
  std::ifstream in(std::string(MIRZEL_SOURCE_DIR) + "/tests/bulletin/golden/" +
                       names[static_cast<int>(style)] + ".golden",
                   std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The lines of a bulletin, each without its CR LF. A frame block holds no
// CR LF (its rows are joined by LF CR), so it comes out whole.
inline std::vector<std::string> crlf_lines_of(const std::string& bytes) {
  std::vector<std::string> lines;
  for (std::size_t from = 0; from < bytes.size();) {
    const std::size_t end = bytes.find(kCrLf, from);
    if (end == std::string::npos) break;
    lines.push_back(bytes.substr(from, end - from));
    from = end + kCrLf.size();
  }
  return lines;
}

// The frame blocks as the golden bulletin of the style holds them: its
// second line, and the line before its last.
inline std::string header(Style style) {
  const std::vector<std::string> lines = crlf_lines_of(golden(style));
  return lines.size() >= 4 ? lines[1] : "<no golden bulletin>";
}
inline std::string footer(Style style) {
  const std::vector<std::string> lines = crlf_lines_of(golden(style));
  return lines.size() >= 4 ? lines[lines.size() - 2] : "<no golden bulletin>";
}

inline const std::string kSubTitle = sp(16) + "Most Recent Mail Run,";

// One network as its two centred lines stand in the bulletin.
struct NetLines {
  std::string name_line;
  std::string time_line;
};

// The whole bulletin: every line followed by CR LF.
inline std::string bulletin(Style style, const std::string& top, const std::string& bottom,
                            const std::vector<NetLines>& nets = {}) {
  std::string out = top + kCrLf + header(style) + kCrLf + kSubTitle + kCrLf;
  for (const NetLines& n : nets) out += " " + kCrLf + n.name_line + kCrLf + n.time_line + kCrLf;
  return out + footer(style) + kCrLf + bottom + kCrLf;
}

// What a bulletin holds up to and including the given entry's name line,
// when the run stops right after it.
inline std::string cut_after_name(Style style, const std::string& top,
                                  const std::vector<NetLines>& complete,
                                  const std::string& name_line) {
  std::string out = top + kCrLf + header(style) + kCrLf + kSubTitle + kCrLf;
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
