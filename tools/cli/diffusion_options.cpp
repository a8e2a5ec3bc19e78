/*
 * Defines the options that choose and tune an error diffusion, and turns what was typed into a
 * DiffusionSettings. A command puts kernel_option and diffusion_modifier_options in its option
 * table and, after parsing, calls diffusion_settings with the same option name. An empty result
 * means --dither none was asked for; an option left out gives the default settings instead.
 */
#include "cli/diffusion_options.h"

#include <charconv>
#include <cmath>
#include <string>

#include "kvoDither.h"
#include "tool_errors.h"
#include "wording.h"

namespace kvodither {
namespace {

const OptionDefinition kKernel{
    "kernel", 0, "NAME", "the error-diffusion kernel (default floyd-steinberg)"};
const OptionDefinition kDither{
    "dither", 0, "KERNEL",
    "the error-diffusion kernel (default floyd-steinberg), or none for the "
    "nearest colour"};
const OptionDefinition kSerpentine{
    "serpentine", 0, "", "odd rows right to left, the kernel mirrored (off)"};
const OptionDefinition kStrength{
    "strength", 0, "X", "the share of the error passed on, 0 to 1 (1)"};
const OptionDefinition kLinear{
    "linear", 0, "", "measure and spread the error in linear light (off)"};

}  // namespace

OptionDefinition kernel_option(std::string_view option_name) {
  return option_name == "dither" ? kDither : kKernel;
}

std::vector<OptionDefinition> diffusion_modifier_options() {
  return {kSerpentine, kStrength, kLinear};
}

std::string kernel_list_text() {
  // The text must contain a ")", as insert throws std::out_of_range when find returns npos.
  std::string names = kernel_names();
  // The first is the default and has an alias: "floyd-steinberg (fs, the
  // default)".
  return names.insert(names.find(')'), ", the default");
}

int32_t parse_strength(std::string_view text) {
  double value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value,
                      std::chars_format::fixed);
  // The range test is a negation so that nan, which from_chars accepts, fails it too. The fixed
  // format stops 1e-1 at the e, and the text left over is refused.
  if (text.empty() || error != std::errc() ||
      end != text.data() + text.size() || !(value >= 0 && value <= 1)) {
    throw UsageError("bad value '" + std::string(text) +
                     "' for --strength: expected a number from 0 to 1");
  }
  // 1 becomes KVO_FULL_STRENGTH and 0.5 the whole number nearest to half of it.
  return static_cast<int32_t>(std::lround(value * KVO_FULL_STRENGTH));
}

std::optional<DiffusionSettings> diffusion_settings(
    const ParsedArguments& arguments, std::string_view option_name) {
  const auto name = arguments.value(option_name);
  // "none" is special under --dither alone, in upper or lower case; under another option name it
  // is looked up as a kernel.
  if (option_name == "dither" && name && lower_case(*name) == "none") {
    for (std::string_view modifier : {"serpentine", "strength", "linear"}) {
      if (arguments.has(modifier)) {
        throw UsageError("--" + std::string(modifier) +
                         " changes an error diffusion; it does not go with "
                         "--dither none");
      }
    }
    return std::nullopt;
  }
  DiffusionSettings settings;
  // Without a name, settings keeps the kernel it was constructed with.
  if (name) {
    settings.kernel = kernel_by_name(*name);
    if (settings.kernel == nullptr) {
      throw UsageError("unknown kernel '" + *name + "': the kernels are " +
                       kernel_names() +
                       (option_name == "dither" ? ", or none" : ""));
    }
  }
  if (arguments.has("serpentine")) settings.options |= KVO_SERPENTINE;
  if (arguments.has("linear")) settings.options |= KVO_LINEAR_LIGHT;
  if (const auto strength = arguments.value("strength")) {
    settings.strength = parse_strength(*strength);
  }
  return settings;
}

}  // namespace kvodither
