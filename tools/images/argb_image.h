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

// The largest picture the library takes: it forms width x height as a
// signed 32-bit product. The tool sets no bound of its own beyond it.
inline constexpr int64_t kMaxPixels = INT32_MAX;

bool fits_pixel_limit(int64_t width, int64_t height);

// "too large: W x H pixels, more than the library's ..." for a file_failure.
std::string too_large_reason(int64_t width, int64_t height);

// A picture of the given size, every pixel 0. The size must fit the limit.
ArgbImage blank_image(int32_t width, int32_t height);

inline uint32_t argb(uint32_t alpha, uint32_t red, uint32_t green,
                     uint32_t blue) {
  return alpha << 24 | red << 16 | green << 8 | blue;
}

inline bool is_opaque(uint32_t pixel) { return (pixel >> 24) == 0xFF; }

}  // namespace kvodither
