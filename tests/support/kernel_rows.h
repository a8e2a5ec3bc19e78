#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace kvo::test {

// Every row width up to a little past two 32-pixel blocks, so that a
// twin's vector body, its blocks and its scalar tail all meet each start.
constexpr int32_t kLongestTwinRow = 67;

// A row of pixels that mixes the cases a twin can get wrong: transparent
// pixels with colour bits, alpha 1 and 254, greys, black and white, and
// random values.
inline std::vector<uint32_t> twin_test_row(int32_t width, uint32_t seed) {
  std::mt19937 generator(seed);
  std::vector<uint32_t> row(static_cast<size_t>(width));
  for (uint32_t& pixel : row) {
    const uint32_t colour = static_cast<uint32_t>(generator()) & 0x00FFFFFFu;
    const uint32_t grey = (colour & 0xFFu) * 0x010101u;
    switch (generator() % 8) {
      case 0:
        pixel = colour;
        break;  // transparent
      case 1:
        pixel = 0x01000000u | colour;
        break;
      case 2:
        pixel = 0xFE000000u | grey;
        break;
      case 3:
        pixel = 0xFF000000u | grey;
        break;
      case 4:
        pixel = 0xFF000000u;
        break;
      case 5:
        pixel = 0xFFFFFFFFu;
        break;
      default:
        pixel = static_cast<uint32_t>(generator()) | 0x01000000u;
    }
  }
  return row;
}

}  // namespace kvo::test
