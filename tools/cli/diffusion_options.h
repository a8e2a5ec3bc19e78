#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "library_calls/named_kernels.h"

namespace kvodither {

// The options of an error diffusion: the kernel by name or alias in any
// case (--kernel for diffuse, --dither for palette, where "none" asks for
// the nearest colour instead), --serpentine, --strength X (0 to 1, the
// share of the error passed on, in the library's 256ths rounded to the
// nearest) and --linear. The defaults are Floyd-Steinberg at full
// strength, rows left to right, in the picture's own values.

// --kernel, or --dither with "none" among its values.
OptionDefinition kernel_option(std::string_view option_name);
// --serpentine, --strength and --linear.
std::vector<OptionDefinition> diffusion_modifier_options();

// The settings from the options. `option_name` is "kernel" or "dither";
// for "dither" an empty result means none. Throws UsageError for an unknown
// kernel (listing the kernels), a bad strength or, for none, the
// modifiers given with it.
std::optional<DiffusionSettings> diffusion_settings(
    const ParsedArguments& arguments, std::string_view option_name);

// "floyd-steinberg (fs), burkes, ...", with the default marked.
std::string kernel_list_text();

// 0 to 1 as 256ths: "0.5" is 128. Throws UsageError naming --strength.
int32_t parse_strength(std::string_view text);

}  // namespace kvodither
