#pragma once

#include <cstdint>
#include <vector>

#include "images/argb_image.h"

namespace kvodither {

// A 24-bit DIB as the library's VRAM exports take it: rows of blue, green,
// red bytes padded to 4 bytes, bottom-up (the first row in memory is the
// bottom line of the picture).
struct Dib24 {
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;
  std::vector<uint8_t> bytes;
};

int32_t dib24_stride(int32_t width);
int32_t dib8_stride(int32_t width);

// A DIB has no alpha, so every pixel is laid over white by its alpha first:
// transparent pixels become white whatever their colour bits, and partly
// transparent ones a blend rounded to the nearest value. Returns 0xRRGGBB.
uint32_t flatten_over_white(uint32_t pixel);

Dib24 to_dib24(const ArgbImage& image);

// The colour key 0xRRGGBB of every pixel, in memory order.
std::vector<uint32_t> dib24_keys(const Dib24& dib);

}  // namespace kvodither
