#include <cstdio>
#include <string>

#include "cli/command_io.h"
#include "cli/subcommands.h"
#include "images/image_reader.h"
#include "methods/pixel_utilities.h"
#include "palettes/hex_colors.h"
#include "progress/progress_bar.h"
#include "tool_errors.h"

namespace kvodither {
namespace {

// A search bound: eight hex digits are taken whole, six mean opaque.
uint32_t search_bound(std::string_view text, std::string_view range) {
  const auto color = parse_hex_color(text);
  if (!color) {
    throw UsageError("bad value '" + std::string(range) +
                     "' for --range: expected AARRGGBB or RRGGBB in hex, "
                     "one or two separated by a comma");
  }
  return color->has_alpha ? color->value : 0xFF000000u | color->value;
}

}  // namespace

int run_zoom(const ParsedArguments& arguments) {
  const std::string input = single_input(arguments);
  const std::string output = required_output(arguments, input);
  const auto factor = static_cast<int32_t>(
      parse_number(arguments.value("factor").value_or("2"), 1, 256, "factor"));
  const ArgbImage image = read_image(input);
  const int64_t width = int64_t{image.width} * factor;
  const int64_t height = int64_t{image.height} * factor;
  if (!fits_pixel_limit(width, height)) {
    throw file_failure(input, "enlarged " + std::to_string(factor) +
                                  " times, " + too_large_reason(width, height));
  }
  write_png_file(output, zoom(image, factor));
  return 0;
}

int run_alpha(const ParsedArguments& arguments) {
  const int32_t found = alpha_class(read_image(single_input(arguments)));
  std::printf("%s (%d)\n", std::string(describe_alpha_class(found)).c_str(),
              found);
  return 0;
}

int run_search(const ParsedArguments& arguments) {
  const std::string input = single_input(arguments);
  const auto range = arguments.value("range");
  if (!range) throw UsageError("no --range LOW[,HIGH] given");
  const size_t comma = range->find(',');
  const uint32_t low =
      search_bound(std::string_view(*range).substr(0, comma), *range);
  const uint32_t high =
      comma == std::string::npos
          ? low
          : search_bound(std::string_view(*range).substr(comma + 1), *range);
  const ArgbImage image = read_image(input);
  const auto found = search(image, low, high);
  if (found) {
    std::printf("column %d, row %d\n", found->column, found->row);
  } else if (image.width > 65536 || image.height > 32768) {
    // The library's packed result holds columns to 65535 and rows to 32767.
    std::printf("not found in the first 65536 columns and 32768 rows\n");
  } else {
    std::printf("not found\n");
  }
  return 0;
}

int run_fill(const ParsedArguments& arguments) {
  const std::string input = single_input(arguments);
  const std::string output = required_output(arguments, input);
  const auto text = arguments.value("color");
  if (!text) throw UsageError("no --color RRGGBB given");
  const auto color = parse_hex_color(*text);
  if (!color) {
    throw UsageError("bad value '" + *text +
                     "' for --color: expected RRGGBB or AARRGGBB in hex");
  }
  ArgbImage image = read_image(input);
  ProgressBar bar("fill", progress_wanted(arguments.has("quiet")));
  fill(image, color->value, bar);
  write_png_file(output, image);
  return 0;
}

}  // namespace kvodither
