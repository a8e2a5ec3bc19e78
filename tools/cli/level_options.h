#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kvodither {

// The tool speaks of levels, the number of values a channel comes out in
// (2 for black and white), as other tools do; the library's `levels`
// argument counts steps, one fewer. A list is one number for all three
// channels or three for red, green and blue: "4" or "4,4,2".

// Levels 1 to 256 per channel. Throws UsageError("bad level list ...").
uint32_t parse_level_list(std::string_view text);

// Raw step counts 0 to 255 per channel. Throws UsageError.
uint32_t parse_step_list(std::string_view text);

// The largest step count of the three channels.
int32_t largest_step_count(uint32_t steps);

// "4 levels" or "4,4,2 levels", for settings shown to the user.
std::string describe_levels(uint32_t steps);

}  // namespace kvodither
