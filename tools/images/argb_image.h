#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvodither {

// A picture as the library's kvo exports take it: width x height pixels
// 0xAARRGGBB, row-major, the top row first.
struct ArgbImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;

  int32_t pixel_count() const { return width * height; }
};

// The largest picture the tool takes, 2^28 pixels (16384 x 16384): 1 GiB as
// ARGB, and the palette pipeline keeps a 24-bit and an 8-bit copy beside it.
// The library's own bound, 2^31 - 1 pixels, would need 8 GiB per copy.
inline constexpr int64_t kMaxPixels = int64_t{1} << 28;

bool fits_pixel_limit(int64_t width, int64_t height);

// "too large: W x H pixels, the tool takes at most ..." for a file_failure.
std::string too_large_reason(int64_t width, int64_t height);

// A picture of the given size, every pixel 0. The size must fit the limit.
ArgbImage blank_image(int32_t width, int32_t height);

inline uint32_t argb(uint32_t alpha, uint32_t red, uint32_t green,
                     uint32_t blue) {
  return alpha << 24 | red << 16 | green << 8 | blue;
}

}  // namespace kvodither
