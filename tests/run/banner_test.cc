// The banner texts: restored at the start of a run, shown once in the
// banner's two lines, and never held as plain text in the program.
#include "run/banner.h"

#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "bulletin/frames.h"
#include "bulletin/passes.h"
#include "cli/version.h"
#include "failure/failure_message.h"
#include "failure/report.h"
#include "run/arguments.h"
#include "state/run_context.h"
#include "support/binary_run.h"
#include "support/fake_host.h"

namespace mirzel::testing {
namespace {

constexpr char kTitle[] = "Mirzel";
constexpr char kLabel[] = "NetStats";
constexpr char kNotice[] = "Written for bulletin-board sysops ";

TEST(Demo, RestoresTheThreeTextsWithTheVersionAsItStands) {
  FakeHost host;
  RunContext ctx(host);
  const BannerTexts texts = demo(ctx, "");
  EXPECT_EQ(texts.banner_title, kTitle);
  EXPECT_EQ(texts.banner_notice, kNotice);
  EXPECT_EQ(texts.banner_label, kLabel);
  EXPECT_EQ(texts.banner_title.size(), 6u);
  EXPECT_EQ(texts.banner_notice.size(), 34u);
  EXPECT_EQ(texts.banner_label.size(), 8u);

  // Called with the version already set, the label carries it.
  EXPECT_EQ(demo(ctx, "1.0").banner_label, std::string(kLabel) + "1.0");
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

// The bytes of every section the program loads into memory (code, data,
// read-only data); symbol names and debug information are left out, since
// they may spell routine names such as write_bulletins.
std::string loaded_sections(const std::string& image) {
  std::string out;
  if (image.size() < sizeof(Elf64_Ehdr) || image.compare(0, 4, ELFMAG) != 0 ||
      image[EI_CLASS] != ELFCLASS64) {
    return out;
  }
  Elf64_Ehdr eh;
  std::memcpy(&eh, image.data(), sizeof eh);
  for (unsigned i = 0; i < eh.e_shnum; ++i) {
    const std::size_t at = eh.e_shoff + std::size_t{i} * eh.e_shentsize;
    if (at + sizeof(Elf64_Shdr) > image.size()) return {};
    Elf64_Shdr sh;
    std::memcpy(&sh, image.data() + at, sizeof sh);
    if ((sh.sh_flags & SHF_ALLOC) == 0 || sh.sh_type == SHT_NOBITS) continue;
    if (sh.sh_offset + sh.sh_size > image.size()) return {};
    out.append(image, sh.sh_offset, sh.sh_size);
    out.push_back('\0');  // no window spans two sections
  }
  return out;
}

// Every 4-byte window of a restored text is searched for, so a text folded
// into immediates of a few bytes each is found as well as a whole string.
// A window may stand in the program for another reason only when one of
// the program's own texts (the frame, the messages, the prompt, its own
// lower-case name in type names) holds it too.
TEST(Banner, NoPieceOfARestoredTextIsInTheProgramFile) {
  std::ifstream in(binary_path(), std::ios::binary);
  ASSERT_TRUE(in.good()) << binary_path();
  const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string loaded = loaded_sections(image);
  ASSERT_GT(loaded.size(), 10000u) << "not a 64-bit ELF executable: " << binary_path();

  std::string x_header, x_footer, i_header;
  build_header_block(Style::kX, "\n\r", x_header);
  build_footer_block(Style::kX, "\n\r", x_footer);
  build_header_block(Style::kI, "\n\r", i_header);
  std::string own_texts = x_header + x_footer + i_header + kSubTitle + kInvalidStyleText + "|" +
                          std::string(kPromptText) + "|mirzel|" + std::string(kUsageText) +
                          "mirzel " + std::string(kVersion) + "\n";
  for (int code = 0; code < 256; ++code) {
    own_texts += failure_message(static_cast<FailureCode>(code));
    own_texts += '|';
  }
  for (const std::string& text : {std::string(kTitle), std::string(kLabel), std::string(kNotice),
                                  std::string(kTitle) + " " + kLabel + " 1.0"}) {
    for (std::size_t i = 0; i + 4 <= text.size(); ++i) {
      const std::string window = text.substr(i, 4);
      if (own_texts.find(window) != std::string::npos) continue;
      EXPECT_EQ(loaded.find(window), std::string::npos)
          << '"' << window << "\" of \"" << text << "\" is in " << binary_path();
    }
  }
}

}  // namespace
}  // namespace mirzel::testing
