#include "palettes/builtin_palettes.h"

#include <string>

#include "wording.h"

namespace kvodither {
namespace {

constexpr std::string_view kNames[] = {"bw", "grey4", "vga16", "web216"};

std::vector<uint32_t> web216() {
  std::vector<uint32_t> colors;
  for (uint32_t red = 0; red < 6; ++red) {
    for (uint32_t green = 0; green < 6; ++green) {
      for (uint32_t blue = 0; blue < 6; ++blue) {
        colors.push_back(red * 0x33 << 16 | green * 0x33 << 8 | blue * 0x33);
      }
    }
  }
  return colors;
}

}  // namespace

std::optional<std::vector<uint32_t>> builtin_palette(std::string_view given) {
  const std::string name = lower_case(given);
  if (name == "bw") return std::vector<uint32_t>{0x000000, 0xFFFFFF};
  if (name == "grey4") {
    return std::vector<uint32_t>{0x000000, 0x555555, 0xAAAAAA, 0xFFFFFF};
  }
  if (name == "vga16") {
    return std::vector<uint32_t>{0x000000, 0x800000, 0x008000, 0x808000,
                                 0x000080, 0x800080, 0x008080, 0xC0C0C0,
                                 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  }
  if (name == "web216") return web216();
  return std::nullopt;
}

std::span<const std::string_view> builtin_palette_names() { return kNames; }

}  // namespace kvodither
