// mirzel-view: shows bulletins on a UTF-8 terminal as a caller's code page
// 437 terminal shows them.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "run/run.h"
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

int usage_error(const std::string& what) {
  std::fprintf(stderr, "mirzel-view: %s (see mirzel-view --help)\n", what.c_str());
  return 2;
}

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
  mirzel::ColorMode mode = mirzel::ColorMode::kAuto;
  std::vector<std::string> files;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (options_done || arg == "-" || arg.empty() || arg[0] != '-') {
      files.emplace_back(arg);
    } else if (arg == "--") {
      options_done = true;
    } else if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--version") {
      std::printf("mirzel-view %s\n", mirzel::kVersionText);
      return 0;
    } else if (arg == "--color") {
      mode = mirzel::ColorMode::kAlways;
    } else if (arg.substr(0, 8) == "--color=") {
      const std::optional<mirzel::ColorMode> chosen = mirzel::color_mode(arg.substr(8));
      if (!chosen) return usage_error("--color takes auto, always or never");
      mode = *chosen;
    } else {
      return usage_error("unknown option " + std::string(arg));
    }
  }
  if (files.empty()) files.emplace_back("-");

  mirzel::Cp437 cp437;
  if (!cp437.ok()) {
    std::fprintf(stderr, "mirzel-view: the C library has no CP437 converter for iconv\n");
    return 1;
  }
  const bool colour = mode == mirzel::ColorMode::kAlways ||
                      (mode == mirzel::ColorMode::kAuto && mirzel::stdout_takes_colour());
  int status = 0;
  for (const std::string& name : files) {
    std::string bulletin;
    if (!read_all(name, bulletin)) {
      std::fprintf(stderr, "mirzel-view: %s: %s\n", name == "-" ? "standard input" : name.c_str(),
                   std::strerror(errno));
      status = 1;
      continue;
    }
    const std::string shown = mirzel::render(bulletin, colour, cp437);
    std::fwrite(shown.data(), 1, shown.size(), stdout);
  }
  if (std::fflush(stdout) != 0) status = 1;
  return status;
}
