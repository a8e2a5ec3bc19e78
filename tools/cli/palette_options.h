#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "images/argb_image.h"

namespace kvodither {

// What a dither goes onto, from one of four options:
//   --palette NAME|FILE  a built-in palette or a palette file;
//   --colors N           a palette of N (1 to 256) built for each picture
//                        by the library's kvoBuildPalette;
//   --grey N             N (2 to 256) greys, the picture turned grey first;
//   --mono               black and white, the picture turned grey first.
struct PaletteChoice {
  std::string name;      // --palette, or empty
  int32_t colors = 0;    // --colors, or 0
  int32_t greys = 0;     // --grey (2 for --mono), or 0
};

// --palette, --colors, --grey and --mono, with the help of `colors_help`
// for --colors.
std::vector<OptionDefinition> palette_choice_options(
    std::string_view colors_help);

// The choice made, or none when none of the four was given. Throws
// UsageError when two were given or a count is out of range.
std::optional<PaletteChoice> palette_choice(const ParsedArguments& arguments);

// What the option asked for, for a progress bar: "ega", "16 colours",
// "4 greys", "black and white".
std::string describe_choice(const PaletteChoice& choice);

// Whether the command was asked to list the built-in palettes
// (--palette list); it prints the list on stdout when so.
bool listed_palettes(const ParsedArguments& arguments);

// The palette a choice fixes before any picture is read: a built-in or a
// file (read now), or the ramp of greys. Empty for --colors, whose palette
// each picture gets of its own. Throws UsageError for an unknown name and
// Failure for a file that cannot be read.
std::vector<uint32_t> fixed_palette(const PaletteChoice& choice);

// The picture made ready for the choice and its palette: turned grey for
// --grey and --mono; the palette `fixed`, or for --colors built from the
// picture's visible pixels (empty when none is visible).
std::vector<uint32_t> prepare_for_palette(const PaletteChoice& choice,
                                          const std::vector<uint32_t>& fixed,
                                          ArgbImage& image);

// --levels or --steps given with a palette choice: UsageError.
void refuse_levels_with_palette(const ParsedArguments& arguments);

// --spread N for the threshold dithers: 0 to 255, KVO_SPREAD_FROM_PALETTE
// when not given; refused without a palette choice.
int32_t spread_argument(const ParsedArguments& arguments, bool onto_palette);
OptionDefinition spread_option();

}  // namespace kvodither
