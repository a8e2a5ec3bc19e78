#include "cli/command_io.h"

#include "cli/level_options.h"
#include "files/atomic_file.h"
#include "images/image_io_png.h"
#include "tool_errors.h"

namespace kvodither {

std::string single_input(const ParsedArguments& arguments) {
  const auto& operands = arguments.operands();
  if (operands.empty()) throw UsageError("no INPUT picture given");
  if (operands.size() > 1) {
    throw UsageError("one INPUT picture expected, got '" + operands[1] +
                     "' as well");
  }
  return operands[0];
}

std::string required_output(const ParsedArguments& arguments,
                            const std::string& input) {
  const auto output = arguments.value("output");
  if (!output || output->empty()) throw UsageError("no output given (-o FILE)");
  check_output_path(*output, input);
  return *output;
}

uint32_t levels_argument(const ParsedArguments& arguments,
                         int32_t default_levels) {
  const auto levels = arguments.value("levels");
  const auto steps = arguments.value("steps");
  if (levels && steps) throw UsageError("give --levels or --steps, not both");
  if (steps) return parse_step_list(*steps);
  if (levels) return parse_level_list(*levels);
  return parse_level_list(std::to_string(default_levels));
}

void write_png_file(const std::string& path, const ArgbImage& image) {
  write_file_atomically(path, encode_png(image));
}

}  // namespace kvodither
