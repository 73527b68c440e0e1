// Bulletin bytes as the tests expect them: the lines a pass writes around
// the frame blocks, the banner and the failure report.
#ifndef MIRZEL_TESTS_SUPPORT_EXPECTED_BYTES_H_
#define MIRZEL_TESTS_SUPPORT_EXPECTED_BYTES_H_

#include <cstddef>
#include <string>
#include <vector>

#include "bulletin/frames.h"
#include "support/binary_run.h"

namespace mirzel::testing::expected {

inline const std::string kCrLf = "\r\n";
inline const std::string kLfCr = "\n\r";  // the row separator inside a block

inline std::string sp(std::size_t n) { return std::string(n, ' '); }
inline std::string esc(const std::string& seq) { return "\x1b" + seq; }

// The frame blocks as the program builds them. Their bytes are held to
// the design in bulletin/frames_test.cc; the tests of whole bulletins take
// them from there and check what the passes put around them.
inline std::string header(Style style) {
  std::string block;
  build_header_block(style, kLfCr, block);
  return block;
}
inline std::string footer(Style style) {
  std::string block;
  build_footer_block(style, kLfCr, block);
  return block;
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
