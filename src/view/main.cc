// mirzel-view: shows bulletins on a UTF-8 terminal as a caller's code page
// 437 terminal shows them.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "view/cp437.h"
#include "view/view.h"

namespace {

constexpr char kUsage[] =
    "Usage: mirzel-view [--color[=WHEN]] [FILE...]\n"
    "Shows each bulletin FILE (standard input when there is none, or for -) on this\n"
    "UTF-8 terminal as a caller's code page 437 terminal shows it: \"@X\" codes in\n"
    "colour, the sequences of an ANSI bulletin passed on, the colour reset at the end.\n"
    "\n"
    "      --color[=WHEN]  colour: auto (the default: when standard output is a\n"
    "                      terminal), always (also --color alone), or never (the frame\n"
    "                      and the text alone)\n"
    "      --help          show this help and exit\n"
    "      --version       show the version and exit\n"
    "\n"
    "Exit status: 0, 1 when a FILE could not be read, 2 on a usage error.\n";

// The whole of `name` ("-": standard input); false with errno set when it
// cannot be read.
bool read_all(const std::string& name, std::string& out) {
  std::FILE* in = name == "-" ? stdin : std::fopen(name.c_str(), "rb");
  if (in == nullptr) return false;
  char block[8192];
  std::size_t n;
  while ((n = std::fread(block, 1, sizeof block, in)) > 0) out.append(block, n);
  const bool ok = !std::ferror(in);
  const int error = errno;
  if (in != stdin) std::fclose(in);
  errno = error;
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const mirzel::cli::Program program{"mirzel-view", kUsage};
  constexpr int kColor = 0x100;
  const mirzel::cli::Option options[] = {{"color", kColor, mirzel::cli::Value::kOptional}};
  const mirzel::cli::Parsed parsed = mirzel::cli::parse(program, argc, argv, options);
  if (parsed.exit_status) return *parsed.exit_status;
  mirzel::ColorMode mode = mirzel::ColorMode::kAuto;
  for (const mirzel::cli::Given& given : parsed.options) {
    if (!given.value) {
      mode = mirzel::ColorMode::kAlways;
      continue;
    }
    const std::optional<mirzel::ColorMode> chosen = mirzel::color_mode(*given.value);
    if (!chosen) return mirzel::cli::usage_error(program, "--color takes auto, always or never");
    mode = *chosen;
  }
  std::vector<std::string> files = parsed.operands;
  if (files.empty()) files.emplace_back("-");

  mirzel::Cp437 cp437;
  if (!cp437.ok()) {
    mirzel::cli::print_error(program, "the C library has no CP437 converter for iconv");
    return 1;
  }
  const bool colour = mode == mirzel::ColorMode::kAlways ||
                      (mode == mirzel::ColorMode::kAuto && mirzel::stdout_takes_colour());
  int status = 0;
  for (const std::string& name : files) {
    std::string bulletin;
    if (!read_all(name, bulletin)) {
      mirzel::cli::print_error(program, (name == "-" ? std::string("standard input") : name) +
                                            ": " + mirzel::cli::error_words(errno));
      status = 1;
      continue;
    }
    const std::string shown = mirzel::render(bulletin, colour, cp437);
    std::fwrite(shown.data(), 1, shown.size(), stdout);
  }
  if (std::fflush(stdout) != 0) status = 1;
  return status;
}
