#include <string>

#include "cli/command_io.h"
#include "cli/named_sources.h"
#include "cli/subcommands.h"
#include "io/input_file.h"
#include "io/standard_output.h"
#include "images/image_reader.h"
#include "library_calls/dib_image.h"
#include "library_calls/palette_pipeline.h"
#include "palettes/palette_files.h"
#include "progress/progress_bar.h"
#include "tool_errors.h"
#include "wording.h"

namespace kvodither {
namespace {

constexpr ImageFormat kIndexedFormats[] = {ImageFormat::bmp,
                                           ImageFormat::png};

std::string bits_text(int32_t bits) { return counted(bits, "bit"); }

}  // namespace

int run_palette(const ParsedArguments& arguments) {
  const auto palette_name = arguments.value("palette");
  const auto colors_text = arguments.value("colors");
  const auto bits_option = arguments.value("bits");
  if (palette_name && colors_text) {
    throw UsageError(
        "--colors sets the size of the palette the tool finds; "
        "it does not go with --palette");
  }
  int32_t bits = 0;
  if (bits_option) {
    bits = static_cast<int32_t>(parse_number(*bits_option, 1, 8, "bits"));
    if (bits != 1 && bits != 4 && bits != 8) {
      throw UsageError("bad value '" + *bits_option +
                       "' for --bits: a BMP holds 1, 4 or 8 bits per pixel");
    }
  }
  const int32_t most = bits != 0 ? 1 << bits : 256;
  const int32_t colors =
      colors_text
          ? static_cast<int32_t>(parse_number(*colors_text, 1, 256, "colors"))
          : most;
  if (colors > most) {
    throw UsageError("--colors " + std::to_string(colors) +
                     " does not fit in " + bits_text(bits) +
                     " per pixel (at most " + counted(most, "colour") + ")");
  }
  const std::vector<FileJob> jobs = plan_file_jobs(arguments, kIndexedFormats);
  std::optional<std::vector<uint32_t>> given;
  if (palette_name) {
    given = palette_by_name_or_file(*palette_name);
    if (given->size() > size_t(most)) {
      throw UsageError("the palette " + *palette_name + " holds " +
                       counted(int64_t(given->size()), "colour") +
                       ", more than " + bits_text(bits) + " per pixel hold");
    }
  }
  return transform_each(
      arguments, jobs, "palette", "palette",
      [&](const ArgbImage& image, ProgressBar& bar) {
        const Dib24 dib = to_dib24(image);
        std::vector<uint32_t> palette;
        if (given) {
          palette = *given;
        } else {
          PaletteSource source = PaletteSource::census;
          palette = choose_palette(dib, colors, &source);
        }
        return IndexedResult{map_dib_to_palette(dib, palette, bar),
                             bits != 0 ? bits : bits_for_palette(palette.size())};
      });
}

int run_count(const ParsedArguments& arguments) {
  const std::vector<std::string> inputs = input_operands(arguments);
  const bool list = arguments.has("list");
  if (list && inputs.size() > 1) {
    throw UsageError("--list takes one INPUT picture, not " +
                     std::to_string(inputs.size()));
  }
  return for_each_file<std::string>(
      inputs, "count", [&](const std::string& input) {
        const Dib24 dib = to_dib24(read_image(input));
        const int32_t count = count_dib_colors(dib);
        if (!list) {
          print_result(inputs, input, counted(count, "colour"));
          return;
        }
        const std::vector<uint32_t> first = census_palette(dib);
        print_to_stdout(format_hex_palette(first));
        if (count > int32_t(first.size())) {
          // A comment, so that the list still reads as a palette file.
          print_to_stdout("# " +
                          counted(count - int32_t(first.size()), "more colour",
                                  "more colours") +
                          " not listed: the picture has " +
                          std::to_string(count) + "\n");
        }
      });
}

}  // namespace kvodither
