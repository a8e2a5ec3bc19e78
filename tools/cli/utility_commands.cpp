/*
 * Runs four small picture commands: zoom and fill write new pictures, while alpha and search print
 * a line about each input. The writers plan their output files and give transform_each a function
 * to apply to a picture; the printers do the same through print_for_each. Option values are parsed
 * before that work starts, so a bad one ends the command first.
 */
#include <cstdio>
#include <string>

#include "cli/command_io.h"
#include "cli/subcommands.h"
#include "io/input_file.h"
#include "images/image_reader.h"
#include "library_calls/pixel_utilities.h"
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
  // Six digits carry no alpha, so FF is put in: 00FF00 becomes 0xFF00FF00. Eight digits pass
  // unchanged, which lets a range reach transparent pixels.
  return color->has_alpha ? color->value : 0xFF000000u | color->value;
}

// Runs `work` on every input picture and prints the line it returns,
// naming the file when there are several.
template <typename Work>
int print_for_each(const ParsedArguments& arguments, std::string_view command,
                   Work work) {
  const std::vector<std::string> inputs = input_operands(arguments);
  return for_each_file<std::string>(
      inputs, command, [&](const std::string& input) {
        print_result(inputs, input, work(read_image(input)));
      });
}

}  // namespace

int run_zoom(const ParsedArguments& arguments) {
  const auto factor = static_cast<int32_t>(parse_number(
      arguments.value("factor").value_or("2"), 1, INT32_MAX, "factor"));
  const std::vector<FileJob> jobs = plan_file_jobs(arguments, kPictureFormats);
  return transform_each(
      arguments, jobs, "zoom", "zoom",
      [&](const ArgbImage& image, ProgressBar&) {
        // Worked out in 64 bits, since a side times the factor can pass INT32_MAX: 50000 x 50000
        // is 2500000000. The test stands before zoom so that a result over the limit is refused
        // before it is made.
        const int64_t width = int64_t{image.width} * factor;
        const int64_t height = int64_t{image.height} * factor;
        if (!fits_pixel_limit(width, height)) {
          throw Failure("enlarged " + std::to_string(factor) + " times, " +
                        too_large_reason(width, height));
        }
        return zoom(image, factor);
      });
}

int run_alpha(const ParsedArguments& arguments) {
  return print_for_each(arguments, "alpha", [](const ArgbImage& image) {
    const int32_t found = alpha_class(image);
    return std::string(describe_alpha_class(found)) + " (" +
           std::to_string(found) + ")";
  });
}

int run_search(const ParsedArguments& arguments) {
  const auto range = arguments.value("range");
  if (!range) throw UsageError("no --range LOW[,HIGH] given");
  // Without a comma find gives npos, substr takes the whole value, and it serves as both bounds.
  // In "00000000,00FFFFFF" the comma is at 8, and the bounds span every colour with alpha 0.
  const size_t comma = range->find(',');
  const uint32_t low =
      search_bound(std::string_view(*range).substr(0, comma), *range);
  const uint32_t high =
      comma == std::string::npos
          ? low
          : search_bound(std::string_view(*range).substr(comma + 1), *range);
  return print_for_each(arguments, "search", [&](const ArgbImage& image) {
    const auto found = search(image, low, high);
    if (found) {
      return "column " + std::to_string(found->column) + ", row " +
             std::to_string(found->row);
    }
    // The library's packed result holds columns to 65535 and rows to 32767.
    if (image.width > 65536 || image.height > 32768) {
      // std::string is spelled out because the returns of a lambda must agree in type.
      return std::string("not found in the first 65536 columns and 32768 rows");
    }
    return std::string("not found");
  });
}

int run_fill(const ParsedArguments& arguments) {
  const auto text = arguments.value("color");
  if (!text) throw UsageError("no --color RRGGBB given");
  const auto color = parse_hex_color(*text);
  if (!color) {
    throw UsageError("bad value '" + *text +
                     "' for --color: expected RRGGBB or AARRGGBB in hex");
  }
  const std::vector<FileJob> jobs = plan_file_jobs(arguments, kPictureFormats);
  // The image comes in by value because fill changes it in place. The colour goes on without the
  // FF that search_bound adds: ORed into the alphas, that would make the filled pixels opaque.
  return transform_each(arguments, jobs, "fill", "fill",
                        [&](ArgbImage image, ProgressBar& bar) {
                          fill(image, color->value, bar);
                          return image;
                        });
}

}  // namespace kvodither
