#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace kvo::bench {

// A photograph-like picture: smooth gradients with a little noise, opaque,
// so that the reducers' work per pixel is typical.
inline std::vector<uint32_t> gradient_picture(int32_t width, int32_t height) {
  std::mt19937 noise(42);
  std::vector<uint32_t> pixels(static_cast<size_t>(width) *
                               static_cast<size_t>(height));
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const auto jitter = static_cast<uint32_t>(noise() % 8);
      const uint32_t red = (static_cast<uint32_t>(x * 255 / width) + jitter) & 0xFF;
      const uint32_t green = (static_cast<uint32_t>(y * 255 / height) + jitter) & 0xFF;
      const uint32_t blue = (red + green) / 2;
      pixels[static_cast<size_t>(y) * static_cast<size_t>(width) +
             static_cast<size_t>(x)] =
          0xFF000000u | red << 16 | green << 8 | blue;
    }
  }
  return pixels;
}

// The size of a 6-megapixel photograph: too large for the caches, so every
// figure, the memcpy beside it included, is one of a picture in main memory.
constexpr int32_t kWidth = 3088;
constexpr int32_t kHeight = 2056;
constexpr int64_t kPixels = int64_t{kWidth} * kHeight;

}  // namespace kvo::bench
