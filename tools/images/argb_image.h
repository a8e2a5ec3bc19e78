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
// signed 32-bit product.
inline constexpr int64_t kMaxPixels = INT32_MAX;

// The tool's own bound by default, against pictures whose few bytes unpack
// into gigabytes: 50 million pixels, 200 MB as the library's pixels, more
// than any camera's photograph of today bar a few. --max-pixels N moves it,
// up to kMaxPixels.
inline constexpr int64_t kDefaultPixelLimit = 50'000'000;

// Sets the bound for the rest of the run, from 1 to kMaxPixels; the tool
// sets it once, before any work (and any thread) starts.
void set_pixel_limit(int64_t limit);
int64_t pixel_limit();

// Whether a picture of width x height is within the bound.
bool fits_pixel_limit(int64_t width, int64_t height);

// "too large: W x H pixels, more than ..." for a file_failure: the
// library's bound, or the tool's and how to lift it.
std::string too_large_reason(int64_t width, int64_t height);

// A picture of the given size, every pixel 0. The size must fit the limit.
ArgbImage blank_image(int32_t width, int32_t height);

inline uint32_t argb(uint32_t alpha, uint32_t red, uint32_t green,
                     uint32_t blue) {
  return alpha << 24 | red << 16 | green << 8 | blue;
}

inline bool is_opaque(uint32_t pixel) { return (pixel >> 24) == 0xFF; }

}  // namespace kvodither
