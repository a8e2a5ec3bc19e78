#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "cli/command_line.h"
#include "images/argb_image.h"

namespace kvodither {

// The steps and the file names every subcommand shares.

// The one INPUT operand. Throws UsageError for none or more than one.
std::string single_input(const ParsedArguments& arguments);

// -o FILE, required; refuses the input itself and a folder.
std::string required_output(const ParsedArguments& arguments,
                            const std::string& input);

// --levels LIST or --steps LIST as the library's levels argument (steps
// per channel), `default_levels` levels per channel when neither is given.
// Throws UsageError.
uint32_t levels_argument(const ParsedArguments& arguments,
                         int32_t default_levels);

// Encodes the picture as PNG and writes it atomically.
void write_png_file(const std::string& path, const ArgbImage& image);

}  // namespace kvodither
