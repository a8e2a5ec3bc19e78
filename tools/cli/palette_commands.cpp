#include <cstdio>
#include <string>

#include "cli/command_io.h"
#include "cli/subcommands.h"
#include "images/image_reader.h"
#include "methods/dib_image.h"
#include "methods/palette_pipeline.h"
#include "palettes/builtin_palettes.h"
#include "palettes/palette_files.h"
#include "progress/progress_bar.h"
#include "tool_errors.h"

namespace kvodither {

int run_palette(const ParsedArguments& arguments) {
  const std::string input = single_input(arguments);
  const std::string output = required_output(arguments, input);
  const auto palette_name = arguments.value("palette");
  const auto colors_text = arguments.value("colors");
  const auto bits_text = arguments.value("bits");
  if (palette_name && colors_text) {
    throw UsageError(
        "--colors sets the size of the palette the tool finds; "
        "it does not go with --palette");
  }
  int32_t bits = 0;
  if (bits_text) {
    bits = static_cast<int32_t>(parse_number(*bits_text, 1, 8, "bits"));
    if (bits != 1 && bits != 4 && bits != 8) {
      throw UsageError("bad value '" + *bits_text +
                       "' for --bits: a BMP holds 1, 4 or 8 bits per pixel");
    }
  }
  const int32_t colors =
      colors_text
          ? static_cast<int32_t>(parse_number(*colors_text, 2, 256, "colors"))
          : (bits != 0 ? 1 << bits : 256);
  if (bits != 0 && colors > (1 << bits)) {
    throw UsageError("--colors " + std::to_string(colors) + " do not fit in " +
                     std::to_string(bits) + " bits per pixel");
  }
  std::optional<std::vector<uint32_t>> palette;
  if (palette_name) {
    palette = builtin_palette(*palette_name);
    if (!palette) palette = read_palette_file(*palette_name);
    if (bits != 0 && palette->size() > (size_t{1} << bits)) {
      throw UsageError("the palette " + *palette_name + " holds " +
                       std::to_string(palette->size()) +
                       " colours, more than " + std::to_string(bits) +
                       " bits per pixel hold");
    }
  }

  const Dib24 dib = to_dib24(read_image(input));
  if (!palette) {
    PaletteSource source = PaletteSource::census;
    palette = choose_palette(dib, colors, &source);
  }
  ProgressBar bar("palette", progress_wanted(arguments.has("quiet")));
  const IndexedPicture picture = map_to_palette(dib, *palette, bar);
  save_bmp(output, picture,
           bits != 0 ? bits : bits_for_palette(palette->size()));
  return 0;
}

int run_count(const ParsedArguments& arguments) {
  const std::string input = single_input(arguments);
  const Dib24 dib = to_dib24(read_image(input));
  if (arguments.has("list")) {
    std::fputs(format_hex_palette(census_palette(dib)).c_str(), stdout);
  } else {
    const int32_t count = count_colors(dib);
    std::printf("%d colour%s\n", count, count == 1 ? "" : "s");
  }
  return 0;
}

}  // namespace kvodither
