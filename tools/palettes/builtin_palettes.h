#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace kvodither {

// Palettes the tool knows by name, as colour keys 0xRRGGBB:
//   bw      black and white (1 bit)
//   grey4   four evenly spaced greys
//   vga16   the 16 colours of the classic PC text and VGA modes
//   web216  the 216-colour web palette, six levels per channel
// The name is matched in any case.
std::optional<std::vector<uint32_t>> builtin_palette(std::string_view name);

std::span<const std::string_view> builtin_palette_names();

}  // namespace kvodither
