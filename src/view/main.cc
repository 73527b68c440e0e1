// mirzel-view: draws bulletins on the screen of a caller's ANSI-BBS
// terminal, and shows that screen on a UTF-8 terminal or writes it in the
// codes of a host.
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/tool_main.h"
#include "view/decoder.h"
#include "view/posix_view.h"
#include "view/view.h"

namespace {

// Checks the command line, then draws each input in turn and sends the result to standard output
// or to the file of -o. Bytes go from InputStream through Decoder and Screen to a Writer, and from
// there into one FdSink shared by the inputs. Conflicting options are refused before an output
// file is made. A failed input does not stop the ones after it, but it makes the exit status 1,
// and then a file of -o is given up whole. The sink has to be flushed before the output file is
// committed, because the commit closes its descriptor.
constexpr char kUsage[] =
    "Usage: mirzel-view [--color[=WHEN]] [-o OUT] [FILE...]\n"
    "       mirzel-view --to=FORMAT [--title=TEXT] [-o OUT] [FILE]\n"
    "Draws each bulletin FILE (standard input when there is none, or for -) on the\n"
    "80-column screen of a caller's code page 437 ANSI-BBS terminal, \"@X\" codes\n"
    "and ANSI sequences alike, and shows that screen on this UTF-8 terminal: only\n"
    "characters, colour and line ends reach it. With --to it writes the screen in\n"
    "the codes a host reads instead.\n"
    "\n"
    "      --color[=WHEN]  colour: auto (the default: when standard output is a\n"
    "                      terminal), always (also --color alone), or never\n"
    "      --to=FORMAT     write the screen as FORMAT:\n"
    "                        ansi    code page 437, ANSI colour, CR LF line ends\n"
    "                        utf8    the same in UTF-8, for UTF-8 and SSH callers\n"
    "                        pipe    pipe codes (|07): Mystic, ENiGMA, WWIV 5, Renegade\n"
    "                        ctrl-a  Synchronet's Ctrl-A codes\n"
    "                        html    one web page in the 16 VGA colours\n"
    "                        text    UTF-8 without colour\n"
    "      --title=TEXT    the title of the html page (the FILE's name without it)\n"
    "  -o, --output=OUT    write to OUT, which is replaced only once it is whole; a\n"
    "                      new name or a regular file, none of a board's own\n"
    "                      (- for standard output)\n"
    "      --help          show this help and exit\n"
    "      --version       show the version and exit\n"
    "\n"
    "Exit status: 0, 1 when a FILE could not be read or the output not written,\n"
    "2 on a usage error or when memory ran out.\n";

// Keys of options without a short letter start at 0x100, above the range of a char, so that they
// cannot equal a letter key such as 'o'.
constexpr int kColor = 0x100;
constexpr int kTo = 0x101;
constexpr int kTitle = 0x102;

// The warnings of one file on standard error, the first few in full.
class StderrWarnings final : public mirzel::Warnings {
 public:
  // Only a reference to `program` is kept, so it must outlive this object; the name is the
  // object's own.
  StderrWarnings(const mirzel::cli::Program& program, std::string name)
      : program_(program), name_(std::move(name)) {}
  ~StderrWarnings() override {
    // With 20 warnings or fewer none was held back. With 23, the first 20 were printed and the
    // closing line says 3 more.
    if (count_ <= kShown) return;
    // A destructor may run while memory has run out: it never throws.
    try {
      mirzel::cli::print_error(program_,
                               name_ + ": " + std::to_string(count_ - kShown) + " more warnings");
    } catch (const std::bad_alloc&) {
    }
  }
  void cannot_say(std::uint64_t row, int column, std::string_view what) override {
    // Counting goes on past the limit, since the destructor works out from it how many were left
    // unprinted.
    if (++count_ > kShown) return;
    mirzel::cli::print_error(program_, name_ + ": row " + std::to_string(row) + ", column " +
                                           std::to_string(column) + ": " + std::string(what));
  }

 private:
  static constexpr std::uint64_t kShown = 20;
  const mirzel::cli::Program& program_;
  const std::string name_;
  std::uint64_t count_ = 0;
};

std::string shown_name(const std::string& name) { return name == "-" ? "standard input" : name; }

// Gives the page title when --title is missing: "boards/news.ans" becomes "news.ans", a name
// without a slash stays as it is, and standard input, which has no name, becomes "bulletin".
std::string base_name(const std::string& name) {
  if (name == "-") return "bulletin";
  const std::size_t slash = name.find_last_of('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Draws the bulletin `name` and writes it to `sink` in `format`, or for the
// terminal; `title` names the html page, the file's name when not given.
// 0, or 1 after an error was printed.
int show_file(const mirzel::cli::Program& program, const std::string& name,
              const std::optional<std::string>& title, const std::optional<mirzel::Format>& format,
              bool colour, mirzel::FdSink& sink) {
  mirzel::InputStream in;
  // A file that cannot be opened is reported before a writer exists, so nothing for it reaches the
  // sink, not even what begin() would write.
  if (const int error = in.open(name); error != 0) {
    mirzel::cli::print_error(program, shown_name(name) + ": " + mirzel::cli::error_words(error));
    return 1;
  }
  // Declared before the writer and the decoder, which use it, so it is destroyed after them and
  // its closing count comes last, even after a read error printed below.
  StderrWarnings warnings(program, shown_name(name));
  const std::unique_ptr<mirzel::Writer> writer =
      format ? mirzel::export_writer(*format, sink, warnings, title ? *title : base_name(name))
             : mirzel::terminal_writer(colour, sink, warnings);
  writer->begin();
  mirzel::Screen screen(*writer);
  mirzel::Decoder decoder(screen, warnings);
  // Set only by a failed read, which also gives an empty piece and so ends the loop just as the
  // end of the input does; this value tells the two apart afterwards.
  int error = 0;
  // Once the output has failed, nothing more of the input can be shown.
  for (std::string_view piece = in.read(error); !piece.empty() && sink.error() == 0;
       piece = in.read(error)) {
    decoder.feed(piece);
  }
  // What was read before a failure is shown all the same.
  decoder.finish();
  writer->end();
  // Only a read error counts here. A failed write stays in the sink, and view_main() reports it
  // once after the flush, not once for each FILE.
  if (error == 0) return 0;
  mirzel::cli::print_error(program, shown_name(name) + ": " + mirzel::cli::error_words(error));
  return 1;
}

// The output file's error: why OUT may not be written, or the errno.
void print_output_error(const mirzel::cli::Program& program, const std::string& path,
                        const mirzel::OutputFile& file, int error) {
  // A refusal comes with EPERM, whose words would not say what is wrong with the place, so its own
  // text goes first and the errno serves only when there is none.
  const std::string why =
      file.refusal().empty() ? mirzel::cli::error_words(error) : "not written: " + file.refusal();
  mirzel::cli::print_error(program, path + ": " + why);
}

}  // namespace

int view_main(const mirzel::cli::Program& program, int argc, char** argv) {
  const mirzel::cli::Option options[] = {{"color", kColor, mirzel::cli::Value::kOptional},
                                         {"to", kTo, mirzel::cli::Value::kRequired},
                                         {"title", kTitle, mirzel::cli::Value::kRequired},
                                         {"output", 'o', mirzel::cli::Value::kRequired}};
  const mirzel::cli::Parsed parsed = mirzel::cli::parse(program, argc, argv, options);
  // The test is whether a status is present, not whether it is nonzero: a status of 0 ends the run
  // here too.
  if (parsed.exit_status) return *parsed.exit_status;
  mirzel::ColorMode mode = mirzel::ColorMode::kAuto;
  bool color_given = false;
  std::optional<mirzel::Format> format;
  std::optional<std::string> output_path;
  std::optional<std::string> title;
  for (const mirzel::cli::Given& given : parsed.options) {
    if (given.key == kColor) {
      color_given = true;
      // A bare --color has no value and means always; a word that color_mode() does not know
      // leaves `chosen` empty.
      const std::optional<mirzel::ColorMode> chosen =
          given.value ? mirzel::color_mode(*given.value) : mirzel::ColorMode::kAlways;
      if (!chosen) return mirzel::cli::usage_error(program, "--color takes auto, always or never");
      mode = *chosen;
    } else if (given.key == kTo) {
      format = mirzel::format_named(*given.value);
      if (!format) {
        return mirzel::cli::usage_error(program,
                                        "--to takes ansi, utf8, pipe, ctrl-a, html or text");
      }
    } else if (given.key == kTitle) {
      title = *given.value;
    } else {
      // This branch takes whatever key is left, which is 'o' alone with the table above. An option
      // added there needs its own branch before this one, or its value becomes the output path.
      output_path = *given.value;
    }
  }
  std::vector<std::string> files = parsed.operands;
  // Standard input is put in the list itself, so the count below, the check of OUT against the
  // inputs and the drawing loop need no special case.
  if (files.empty()) files.emplace_back("-");
  // These checks wait until the whole command line is read, so the order of the options does not
  // matter.
  if (format && color_given) {
    return mirzel::cli::usage_error(program, "--color is for the terminal; --to sets the colours");
  }
  if (format && files.size() > 1) {
    return mirzel::cli::usage_error(program, "--to writes one FILE at a time");
  }
  // An empty `format` also differs from kHtml, so --title without --to is refused as well.
  if (title && format != mirzel::Format::kHtml) {
    return mirzel::cli::usage_error(program, "--title is for --to=html");
  }

  // "-o -" is standard output.
  if (output_path == "-") output_path.reset();
  std::optional<mirzel::OutputFile> output_file;
  if (output_path) {
    // The inputs go along so that OUT can be refused when it is one of them, now and again at the
    // commit.
    output_file.emplace(*output_path, files);
    if (output_file->error() != 0) {
      print_output_error(program, *output_path, *output_file, output_file->error());
      return 1;
    }
  }
  // One sink serves the whole run, so the drawings follow each other in the order of the operands.
  // After a write error it drops what it is given.
  mirzel::FdSink sink(output_file ? output_file->fd() : 1);
  // Auto never colours a file of -o, even when standard output is a terminal; --color=always does.
  // With --to this value goes unused.
  const bool colour =
      mode == mirzel::ColorMode::kAlways ||
      (mode == mirzel::ColorMode::kAuto && !output_file && mirzel::stdout_takes_colour());
  int status = 0;
  for (const std::string& name : files) {
    if (show_file(program, name, title, format, colour, sink) != 0) status = 1;
  }
  // FdSink writes nothing out when destroyed, so without this call the last buffered bytes would
  // be lost. It also returns an error from an earlier write.
  if (const int error = sink.flush(); error != 0) {
    mirzel::cli::print_error(program, (output_path ? *output_path : "standard output") + ": " +
                                          mirzel::cli::error_words(error));
    status = 1;
  }
  if (output_file) {
    // One unreadable FILE out of three is enough to leave OUT as it was, while on standard output
    // the other two are still shown.
    if (status != 0) {
      output_file->abandon();
    } else if (const int error = output_file->commit(); error != 0) {
      // The place is checked again at the commit, so a refusal can turn up here although the first
      // check passed.
      print_output_error(program, *output_path, *output_file, error);
      status = 1;
    }
  }
  return status;
}

int main(int argc, char** argv) {
  const mirzel::cli::Program program{"mirzel-view", kUsage};
  // The output file, if any, is abandoned on the way out.
  return mirzel::cli::run_tool(
      program,
      {"out of memory: the view could not start", "out of memory: the view could not finish"},
      [&] { return view_main(program, argc, argv); });
}
