/*
 * Makes evenly spaced greys and turns pictures grey in place; both write one byte value into all
 * three colour channels.
 */
#include "palettes/grey_conversion.h"

#include <cassert>
#include <cmath>

namespace kvodither {

std::vector<uint32_t> grey_ramp(int32_t count) {
  assert(count >= 2 && count <= 256);
  const double step = 255.0 / (count - 1);
  std::vector<uint32_t> greys;
  for (int32_t i = 0; i < count; ++i) {
    // With count 3 the step is 127.5, so the middle grey is floor(127.5 + 0.5) = 128.
    const auto value = i + 1 == count
                           ? uint32_t{255}
                           : static_cast<uint32_t>(std::floor(i * step + 0.5));
    greys.push_back(value << 16 | value << 8 | value);
  }
  return greys;
}

void convert_to_grey(ArgbImage& image) {
  for (uint32_t& pixel : image.pixels) {
    if ((pixel >> 24) == 0) continue;
    // The weights sum to 65536, so white stays 255 and luma always fits a byte.
    const uint32_t luma = ((pixel >> 16 & 0xFF) * 19595 +
                           (pixel >> 8 & 0xFF) * 38470 +
                           (pixel & 0xFF) * 7471 + 32768) >>
                          16;
    pixel = (pixel & 0xFF000000u) | luma << 16 | luma << 8 | luma;
  }
}

}  // namespace kvodither
