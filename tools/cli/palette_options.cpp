/*
 * Interprets the options that choose a palette, from the command line to the colours a picture is
 * dithered onto. palette_choice reduces four exclusive options to one small record, and the later
 * steps look only at that record. fixed_palette runs once for a command and supplies what does not
 * depend on a picture; prepare_for_palette then runs for each picture, changing it in place where
 * the choice needs that.
 */
#include "cli/palette_options.h"

#include "cli/named_sources.h"
#include "io/standard_output.h"
#include "kvoDither.h"
#include "library_calls/palette_dithers.h"
#include "palettes/builtin_palettes.h"
#include "palettes/grey_conversion.h"
#include "tool_errors.h"
#include "wording.h"

namespace kvodither {
namespace {

const OptionDefinition kPalette{
    "palette", 0, "NAME|FILE",
    "dither onto a built-in palette (see 'kvodither palettes') or a file"};
const OptionDefinition kGrey{
    "grey", 0, "N", "dither onto N greys, 2 to 256, the picture made grey"};
const OptionDefinition kMono{"mono", 0, "",
                             "black and white, the picture made grey"};
const OptionDefinition kSpread{
    "spread", 0, "N",
    "how far a threshold moves a colour, 0 to 255 (from the palette)"};

}  // namespace

std::vector<OptionDefinition> palette_choice_options(
    std::string_view colors_help) {
  return {kPalette, {"colors", 0, "N", colors_help}, kGrey, kMono};
}

std::optional<PaletteChoice> palette_choice(const ParsedArguments& arguments) {
  std::vector<std::string> given;
  // The names are gathered in this fixed order, not the order typed, and the error shows the first
  // two: --mono with --palette is reported as "--palette and --mono".
  for (const char* option : {"palette", "colors", "grey", "mono"}) {
    if (arguments.has(option)) given.push_back("--" + std::string(option));
  }
  if (given.size() > 1) {
    throw UsageError("give one of --palette, --colors, --grey and --mono, not " +
                     given[0] + " and " + given[1]);
  }
  if (given.empty()) return std::nullopt;
  PaletteChoice choice;
  if (const auto name = arguments.value("palette")) choice.name = *name;
  if (const auto colors = arguments.value("colors")) {
    choice.colors = static_cast<int32_t>(parse_number(*colors, 1, 256, "colors"));
  }
  if (const auto greys = arguments.value("grey")) {
    choice.greys = static_cast<int32_t>(parse_number(*greys, 2, 256, "grey"));
  }
  // --mono is stored as two greys and from here on cannot be told from --grey 2, which is why
  // describe_choice calls both "black and white".
  if (arguments.has("mono")) choice.greys = 2;
  return choice;
}

std::string describe_choice(const PaletteChoice& choice) {
  if (!choice.name.empty()) return choice.name;
  if (choice.colors > 0) return counted(choice.colors, "colour");
  if (choice.greys == 2) return "black and white";
  return std::to_string(choice.greys) + " greys";
}

bool listed_palettes(const ParsedArguments& arguments) {
  const auto name = arguments.value("palette");
  // The name is compared in lower case, so "LIST" works too. A true result means the output is
  // already printed and the caller should finish without touching any picture.
  if (!name || lower_case(*name) != "list") return false;
  print_to_stdout(builtin_palette_list());
  return true;
}

std::vector<uint32_t> fixed_palette(const PaletteChoice& choice) {
  if (!choice.name.empty()) return palette_by_name_or_file(choice.name);
  if (choice.greys > 0) return grey_ramp(choice.greys);
  return {};
}

std::vector<uint32_t> prepare_for_palette(const PaletteChoice& choice,
                                          const std::vector<uint32_t>& fixed,
                                          ArgbImage& image) {
  // Grey conversion has to come before the dither, which compares the picture with a ramp of
  // greys. It alters the caller's image, while the palette still comes from `fixed`.
  if (choice.greys > 0) convert_to_grey(image);
  // Built from this picture alone, so two inputs with --colors 16 may end up with different
  // palettes.
  if (choice.colors > 0) return build_palette(image, choice.colors);
  return fixed;
}

void refuse_levels_with_palette(const ParsedArguments& arguments) {
  for (const char* option : {"levels", "steps"}) {
    if (arguments.has(option)) {
      throw UsageError("--" + std::string(option) +
                       " sets levels per channel; it does not go with "
                       "--palette, --colors, --grey or --mono");
    }
  }
}

int32_t spread_argument(const ParsedArguments& arguments, bool onto_palette) {
  const auto text = arguments.value("spread");
  // The default is returned before the palette check, so a levels run without --spread is accepted
  // and only an explicit --spread is refused there.
  if (!text) return KVO_SPREAD_FROM_PALETTE;
  if (!onto_palette) {
    throw UsageError(
        "--spread goes with --palette, --colors, --grey or --mono; onto "
        "levels the thresholds span each step");
  }
  return static_cast<int32_t>(parse_number(*text, 0, 255, "spread"));
}

OptionDefinition spread_option() { return kSpread; }

}  // namespace kvodither
