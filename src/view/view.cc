// One bulletin through the decoder, the screen and a writer.
#include "view/view.h"

#include "view/decoder.h"

namespace mirzel {

// Carries one whole bulletin from its bytes to the finished output: the decoder draws on a screen,
// the screen's rows go to the writer, and the functions that return a string gather the writer's
// bytes in a sink of their own.
std::optional<ColorMode> color_mode(std::string_view word) {
  if (word == "auto") return ColorMode::kAuto;
  if (word == "always") return ColorMode::kAlways;
  if (word == "never") return ColorMode::kNever;
  return std::nullopt;
}

void draw(std::string_view bytes, Writer& writer, Warnings& warnings) {
  writer.begin();
  Screen screen(writer);
  Decoder decoder(screen, warnings);
  decoder.feed(bytes);
  // Must come before writer.end(), as a writer takes rows only between begin() and end().
  decoder.finish();
  writer.end();
}

void draw(std::string_view bytes, Writer& writer) {
  class Unsaid final : public Warnings {
    void cannot_say(std::uint64_t, int, std::string_view) override {}
  } unsaid;
  draw(bytes, writer, unsaid);
}

std::string export_bytes(std::string_view bulletin, Format format, Warnings& warnings,
                         std::string_view title) {
  StringSink out;
  // The writer is a temporary: it outlives the drawing but is gone before the sink it was given is
  // read.
  draw(bulletin, *export_writer(format, out, warnings, title), warnings);
  return out.bytes();
}

std::string terminal_bytes(std::string_view bulletin, bool colour, Warnings& warnings) {
  StringSink out;
  draw(bulletin, *terminal_writer(colour, out, warnings), warnings);
  return out.bytes();
}

}  // namespace mirzel
