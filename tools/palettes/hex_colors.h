#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kvodither {

struct HexColor {
  uint32_t value;  // 0xRRGGBB, or 0xAARRGGBB when has_alpha
  bool has_alpha;  // eight digits were given
};

// "RRGGBB" or "AARRGGBB", with an optional "#" or "0x" in front, in either
// case. Empty for anything else.
std::optional<HexColor> parse_hex_color(std::string_view text);

// "#RRGGBB" in lower case, for pages and palette lists.
std::string hex_rgb(uint32_t color);

}  // namespace kvodither
