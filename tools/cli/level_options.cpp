/*
 * Turns the channel lists a user types into packed step counts, one byte each for red, green and
 * blue, and turns such a value back into words. A list is split, checked and widened to three
 * numbers before it is packed. The level form takes one off each number on the way in, and
 * describe_levels adds it back on the way out. A list that fails a check ends in UsageError, so
 * nothing half-read is packed.
 */
#include "cli/level_options.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "tool_errors.h"

namespace kvodither {
namespace {

// The numbers of a list "N" or "R,G,B", each within [low, high]; the reason
// it is refused otherwise.
std::vector<int> parse_list(std::string_view text, int low, int high,
                            const char* what) {
  std::vector<int> values;
  const std::string shown = "'" + std::string(text) + "'";
  size_t at = 0;
  // A trailing or doubled comma leaves an empty item, which the check below refuses: "4," gives 4,
  // then an empty view at the end of the text.
  while (true) {
    const size_t comma = text.find(',', at);
    const std::string_view item =
        text.substr(at, comma == std::string_view::npos ? std::string_view::npos
                                                        : comma - at);
    int value = 0;
    const auto [end, error] =
        std::from_chars(item.data(), item.data() + item.size(), value);
    // from_chars stops at the first character it cannot use, so "4x" succeeds with 4; only the
    // comparison with the item's end refuses it.
    if (item.empty() || error != std::errc() ||
        end != item.data() + item.size()) {
      throw UsageError("bad " + std::string(what) + " list " + shown + ": '" +
                       std::string(item) + "' is not a whole number");
    }
    if (value < low || value > high) {
      throw UsageError("bad " + std::string(what) + " list " + shown + ": " +
                       std::to_string(value) + " is outside " +
                       std::to_string(low) + " to " + std::to_string(high));
    }
    values.push_back(value);
    if (comma == std::string_view::npos) break;
    at = comma + 1;
  }
  if (values.size() != 1 && values.size() != 3) {
    throw UsageError("bad " + std::string(what) + " list " + shown +
                     ": give one number for all channels or three for red, "
                     "green and blue");
  }
  // pack_steps reads three elements, so a lone number has to be repeated here.
  if (values.size() == 1) values.assign(3, values[0]);
  return values;
}

uint32_t pack_steps(const std::vector<int>& steps) {
  return static_cast<uint32_t>(steps[0]) << 16 |
         static_cast<uint32_t>(steps[1]) << 8 | static_cast<uint32_t>(steps[2]);
}

}  // namespace

uint32_t parse_level_list(std::string_view text) {
  std::vector<int> values = parse_list(text, 1, 256, "level");
  // The range 1 to 256 becomes 0 to 255, which fits a byte: "4,4,2" turns into 3, 3, 1 and packs
  // as 0x030301.
  for (int& value : values) value -= 1;
  return pack_steps(values);
}

uint32_t parse_step_list(std::string_view text) {
  return pack_steps(parse_list(text, 0, 255, "step"));
}

int32_t largest_step_count(uint32_t steps) {
  const uint32_t red = steps >> 16 & 0xFF, green = steps >> 8 & 0xFF,
                 blue = steps & 0xFF;
  return static_cast<int32_t>(std::max(red, std::max(green, blue)));
}

std::string describe_levels(uint32_t steps) {
  const uint32_t red = (steps >> 16 & 0xFF) + 1,
                 green = (steps >> 8 & 0xFF) + 1, blue = (steps & 0xFF) + 1;
  if (red == green && green == blue) return std::to_string(red) + " levels";
  return std::to_string(red) + "," + std::to_string(green) + "," +
         std::to_string(blue) + " levels";
}

}  // namespace kvodither
