#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "images/argb_image.h"

namespace kvodither {

// A picture of at most 256 distinct pixel values as a palette of those
// values (0xAARRGGBB) and one index per pixel, row-major, the top row
// first. Most dithered results hold 2 to 64 colours, and a file of indices
// is both smaller and far faster to compress than one of colours.
struct IndexedForm {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> colors;
  std::vector<uint8_t> indices;
};

// The picture's pixel values as a palette, empty when it holds more than
// 256. The values with an alpha below 255 come first (so that a PNG's tRNS
// chunk stays short), each group in increasing order. Transparent pixels
// count by their whole value, colour bits included, since the tool keeps
// them as the library does.
std::optional<IndexedForm> indexed_form(const ArgbImage& image);

// The fewest bits of 1, 2, 4 and 8 that index `count` colours.
int32_t png_bits_for(size_t count);

}  // namespace kvodither
