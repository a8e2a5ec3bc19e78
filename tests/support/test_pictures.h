#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace kvo::test {

// A reproducible ARGB picture of random pixels; about one pixel in
// `transparent_one_in` has alpha 0 (0 for none), the rest random alpha.
inline std::vector<uint32_t> random_argb(int32_t width, int32_t height,
                                         uint32_t seed,
                                         int transparent_one_in = 8) {
  std::mt19937 generator(seed);
  std::vector<uint32_t> pixels(static_cast<size_t>(width) *
                               static_cast<size_t>(height));
  for (uint32_t& pixel : pixels) {
    pixel = static_cast<uint32_t>(generator());
    if (transparent_one_in > 0 &&
        generator() % static_cast<uint32_t>(transparent_one_in) == 0) {
      pixel &= 0x00FFFFFFu;
    } else if ((pixel >> 24) == 0) {
      pixel |= 0x01000000u;
    }
  }
  return pixels;
}

}  // namespace kvo::test
