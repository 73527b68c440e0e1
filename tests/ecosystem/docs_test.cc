// The manual page explains every text the program can print: each failure
// message, the report's fixed words, "*Break*", the key prompt and the
// invalid style line. A new failure code fails here until it is documented.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bulletin/frames.h"
#include "failure/failure_message.h"
#include "failure/report.h"

namespace mirzel::testing {
namespace {

std::string read_source_file(const std::string& name) {
  std::ifstream in(std::string(MIRZEL_SOURCE_DIR) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every message a failure report can carry on Linux. No open here asks for
// a sharing mode the file system lacks, so "Advanced feature unavailable"
// is never printed, and every code in use has a text of its own.
std::vector<std::string> printable_messages() {
  std::vector<std::string> out;
  for (int code = 1; code <= 255; ++code) {
    const std::string_view text = failure_message(static_cast<FailureCode>(code));
    if (text == "Unprintable error") continue;
    if (static_cast<FailureCode>(code) == FailureCode::kAdvancedFeature) continue;
    out.emplace_back(text);
  }
  return out;
}

TEST(Docs, ThereAreMessagesToLookFor) {
  const std::vector<std::string> messages = printable_messages();
  for (const char* known : {"File not found", "Input past end of file", "Disk full"}) {
    EXPECT_NE(std::find(messages.begin(), messages.end(), known), messages.end()) << known;
  }
}

TEST(Docs, ManualPageHasAnEntryForEveryMessage) {
  const std::string page = read_source_file("docs/mirzel.1");
  ASSERT_FALSE(page.empty()) << "docs/mirzel.1 is missing";
  std::vector<std::string> texts = printable_messages();
  texts.emplace_back(kInvalidStyleText);
  texts.emplace_back(kBreakText);
  texts.emplace_back(kPromptText);
  // A tagged entry of DIAGNOSTICS: ".TP", then the text alone in bold.
  for (const std::string& text : texts) {
    EXPECT_NE(page.find(".TP\n.B " + text + "\n"), std::string::npos)
        << "docs/mirzel.1 has no DIAGNOSTICS entry for \"" << text << "\"";
  }
  EXPECT_NE(page.find("in line No line number in module MIRZEL   at address"), std::string::npos);
}

// The README is for sysops first: it opens with what mirzel is and a
// picture of a bulletin, and leaves every message to the manual page.
TEST(Docs, ReadmeShowsABulletinAndLeavesTheMessagesToTheManual) {
  const std::string readme = read_source_file("README.md");
  ASSERT_FALSE(readme.empty()) << "README.md is missing";
  const std::size_t picture = readme.find("](docs/bulletin-");
  ASSERT_NE(picture, std::string::npos) << "README.md shows no bulletin";
  EXPECT_LT(std::count(readme.begin(), readme.begin() + static_cast<long>(picture), '\n'), 25)
      << "the picture is not in the README's first screen";
  EXPECT_NE(readme.find("man mirzel"), std::string::npos) << "README.md does not send to mirzel(1)";
}

}  // namespace
}  // namespace mirzel::testing
