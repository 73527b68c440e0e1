// The banner texts: restored at the start of a run, shown once in the
// banner's two lines, and never held as plain text in the program.
#include "run/banner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "run/run_state.h"
#include "support/binary_run.h"
#include "support/fake_host.h"

namespace mirzel::testing {
namespace {

constexpr char kTitle[] = "Mirzel";
constexpr char kLabel[] = "NetStats";
constexpr char kNotice[] = "Written for bulletin-board sysops ";

TEST(Demo, RestoresTheThreeTextsWithTheVersionAsItStands) {
  FakeHost host;
  RunState state(host);
  demo(state);
  EXPECT_EQ(state.banner_title, kTitle);
  EXPECT_EQ(state.banner_notice, kNotice);
  EXPECT_EQ(state.banner_label, kLabel);
  EXPECT_EQ(state.banner_title.size(), 6u);
  EXPECT_EQ(state.banner_notice.size(), 34u);
  EXPECT_EQ(state.banner_label.size(), 8u);

  // Called with the version already set, the label carries it.
  state.version_text = "1.0";
  demo(state);
  EXPECT_EQ(state.banner_label, std::string(kLabel) + "1.0");
  EXPECT_EQ(host.console, "");  // restoring shows nothing
}

TEST(Demo, EachRestoredByteDependsOnItsStoredByteAlone) {
  const unsigned char stored[] = {50, 7, 50, 0, 7, 50};
  const std::string restored = restore_text(stored, sizeof stored);
  ASSERT_EQ(restored.size(), sizeof stored);
  EXPECT_EQ(restored[0], restored[2]);
  EXPECT_EQ(restored[0], restored[5]);
  EXPECT_EQ(restored[1], restored[4]);
  for (std::size_t i = 0; i < sizeof stored; ++i) {
    EXPECT_EQ(restore_text(stored + i, 1), restored.substr(i, 1)) << "position " << i;
  }
  EXPECT_EQ(restore_text(stored, 0), "");
  // The highest byte a stored character may have still restores to one byte.
  const unsigned char top = static_cast<unsigned char>(255 - kBannerOffset);
  EXPECT_EQ(restore_text(&top, 1), "\xff");
}

TEST(Banner, RedirectedOutputBeginsWithTheSixtySevenBannerBytes) {
  TempDir dir;
  TempDir out;
  BinaryOptions options;
  options.dir = dir.path();
  options.stdout_path = out.at("console");
  const BinaryResult r = run_binary(options);
  ASSERT_FALSE(r.timed_out);
  const std::string console = out.read("console");
  ASSERT_GE(console.size(), 67u);
  const std::string banner = console.substr(0, 67);
  EXPECT_EQ(banner, banner_bytes());

  // The lines by their rules: the title holds the version once, after the
  // label and a SPACE; the notice ends with the year.
  const std::string title = banner.substr(4, 19);
  const std::string notice = banner.substr(25, 38);
  EXPECT_EQ(title, std::string(kTitle) + " " + kLabel + " " + "1.0");
  EXPECT_EQ(title.find("1.0"), title.rfind("1.0"));
  EXPECT_EQ(notice.substr(34), "1992");
  EXPECT_EQ(notice, std::string(kNotice) + "1992");
}

TEST(Banner, RestoredTextsAreNotInTheProgramFile) {
  std::ifstream in(binary_path(), std::ios::binary);
  ASSERT_TRUE(in.good()) << binary_path();
  const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(image.size(), 10000u);
  for (const char* text : {kTitle, kLabel, kNotice, "bulletin-board", "NetStats 1.0"}) {
    EXPECT_EQ(image.find(text), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace mirzel::testing
