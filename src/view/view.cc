// One bulletin through the decoder, the screen and a writer.
#include "view/view.h"

#include "view/decoder.h"

namespace mirzel {

// Matches colour mode words exactly, and runs a whole bulletin through decoder, screen and writer,
// collecting the output in a local StringSink.
std::optional<ColorMode> color_mode(std::string_view word) {
  if (word == "auto") return ColorMode::kAuto;
  if (word == "always") return ColorMode::kAlways;
  if (word == "never") return ColorMode::kNever;
  return std::nullopt;
}

void draw(std::string_view bytes, Writer& writer) {
  writer.begin();
  // The screen keeps a reference to the writer as its row sink, so the writer must outlive it.
  Screen screen(writer);
  Decoder decoder(screen);
  decoder.feed(bytes);
  decoder.finish();
  writer.end();
}

std::string export_bytes(std::string_view bulletin, Format format, Warnings& warnings,
                         std::string_view title) {
  StringSink out;
  // The temporary writer lasts until this statement ends, before the sink is read.
  draw(bulletin, *export_writer(format, out, warnings, title));
  return out.bytes();
}

std::string terminal_bytes(std::string_view bulletin, bool colour) {
  StringSink out;
  draw(bulletin, *terminal_writer(colour, out));
  return out.bytes();
}

}  // namespace mirzel
