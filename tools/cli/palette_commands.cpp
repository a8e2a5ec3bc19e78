/*
 * Runs the commands that write pictures with a palette, list the built-in palettes and count a
 * picture's colours. The palette command settles everything the command line alone can decide,
 * then plans its files, then loads a fixed palette, and only then hands a per-picture function to
 * transform_each. Counting works on a 24-bit copy of each picture and prints either a total or the
 * colours themselves as palette text.
 */
#include <string>

#include "cli/command_io.h"
#include "cli/diffusion_options.h"
#include "cli/named_sources.h"
#include "cli/palette_options.h"
#include "cli/subcommands.h"
#include "io/input_file.h"
#include "io/standard_output.h"
#include "images/image_reader.h"
#include "library_calls/dib_image.h"
#include "library_calls/palette_dithers.h"
#include "library_calls/palette_pipeline.h"
#include "palettes/builtin_palettes.h"
#include "palettes/grey_conversion.h"
#include "palettes/palette_files.h"
#include "progress/progress_bar.h"
#include "tool_errors.h"
#include "wording.h"

namespace kvodither {
namespace {

// Formats that can store palette indexes; run_palette gives them to plan_file_jobs.
constexpr ImageFormat kIndexedFormats[] = {
    ImageFormat::bmp, ImageFormat::png, ImageFormat::gif};

std::string bits_text(int32_t bits) { return counted(bits, "bit"); }

}  // namespace

int run_palette(const ParsedArguments& arguments) {
  // This comes before the choice is resolved, because "list" would otherwise be looked up as a
  // palette name.
  if (listed_palettes(arguments)) return 0;
  const auto choice = palette_choice(arguments);
  const std::optional<DiffusionSettings> dither =
      diffusion_settings(arguments, "dither");
  const auto bits_option = arguments.value("bits");
  int32_t bits = 0;
  if (bits_option) {
    bits = static_cast<int32_t>(parse_number(*bits_option, 1, 8, "bits"));
    // parse_number only bounds the value to 1 to 8, so depths such as 2 or 3 have to be refused
    // here.
    if (bits != 1 && bits != 4 && bits != 8) {
      throw UsageError("bad value '" + *bits_option +
                       "' for --bits: a BMP holds 1, 4 or 8 bits per pixel");
    }
  }
  // The depth sets the ceiling: --bits 4 gives 1 << 4 = 16 colours, and without --bits it is 256.
  // When --colors is absent the ceiling itself becomes the number of colours asked for.
  const int32_t most = bits != 0 ? 1 << bits : 256;
  const int32_t colors = choice && choice->colors > 0 ? choice->colors : most;
  if (colors > most) {
    throw UsageError("--colors " + std::to_string(colors) +
                     " does not fit in " + bits_text(bits) +
                     " per pixel (at most " + counted(most, "colour") + ")");
  }
  const std::vector<FileJob> jobs = plan_file_jobs(arguments, kIndexedFormats);
  const std::vector<uint32_t> fixed =
      choice ? fixed_palette(*choice) : std::vector<uint32_t>{};
  // The check on --colors above does not cover a named palette or a grey ramp, whose size is known
  // only once it is loaded. With --bits 4, --grey 32 passes the first check and is refused here.
  if (fixed.size() > size_t(most)) {
    throw UsageError("the palette " + describe_choice(*choice) + " holds " +
                     counted(int64_t(fixed.size()), "colour") +
                     ", more than " + bits_text(bits) + " per pixel hold");
  }
  const std::string label =
      dither ? "palette, " + std::string(dither->kernel->name) : "palette";
  return transform_each(
      arguments, jobs, "palette", label,
      [&](const ArgbImage& image, ProgressBar& bar) {
        PaletteSource source = PaletteSource::census;
        IndexedPicture picture = map_to_palette(
            image, fixed, choice && choice->greys > 0, colors, dither, bar,
            &source);
        // The size is taken before the move below, since the braces are evaluated left to right
        // and the palette would already have been moved from when the depth is worked out. Without
        // --bits, each picture gets a depth from its own palette size.
        const size_t size = picture.palette.size();
        return IndexedResult{std::move(picture),
                             bits != 0 ? bits : bits_for_palette(size)};
      });
}

int run_palettes(const ParsedArguments& arguments) {
  if (!arguments.operands().empty()) {
    throw UsageError("palettes takes no operand, not '" +
                     arguments.operands()[0] + "'");
  }
  print_to_stdout(builtin_palette_list());
  return 0;
}

int run_count(const ParsedArguments& arguments) {
  const std::vector<std::string> inputs = input_operands(arguments);
  const bool list = arguments.has("list");
  // The list is meant to be read back as one palette file, so the colours of several pictures may
  // not run together in it.
  if (list && inputs.size() > 1) {
    throw UsageError("--list takes one INPUT picture, not " +
                     std::to_string(inputs.size()));
  }
  return for_each_file<std::string>(
      inputs, "count", [&](const std::string& input) {
        const Dib24 dib = to_dib24(read_image(input));
        // The total and the listed colours come from the same 24-bit copy, so they can be compared
        // below: with 256 listed out of 300, the closing comment speaks of 44 more colours.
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
