#pragma once

#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kvo {

// Bytes per row of a DIB: rows are padded to whole 32-bit words. Formed in
// 64 bits because a 24-bit row of 2^31 - 1 pixels takes about 6 GiB.
constexpr int64_t dib_stride(int32_t width, int bits_per_pixel) {
  return (int64_t{width} * bits_per_pixel + 31) / 32 * 4;
}

// Byte offset of a row. A picture within the 2^31 - 1 pixel limit may still
// span more than 2^31 bytes (46340 x 46340 pixels take 6.4 GB at 24 bits),
// so the product must not be formed in 32 bits.
inline std::size_t dib_row_offset(int32_t row, int64_t stride) {
  assert(row >= 0 && stride > 0);
  return static_cast<std::size_t>(int64_t{row} * stride);
}

// The colour key of the 3-byte pixel at `pixel` (blue, green, red in memory):
// red * 65536 + green * 256 + blue.
inline uint32_t color_key_at(const uint8_t* pixel) {
  return uint32_t{pixel[2]} << 16 | uint32_t{pixel[1]} << 8 | pixel[0];
}

// The same for a pixel followed by another byte of the picture, as every
// pixel of a row but its last is: one load instead of three. (The byte after
// the last pixel of a row may lie past the picture.)
inline uint32_t color_key_of_inner_pixel(const uint8_t* pixel) {
  if constexpr (std::endian::native == std::endian::little) {
    uint32_t word;
    std::memcpy(&word, pixel, sizeof word);
    return word & 0xFFFFFFu;
  } else {
    return color_key_at(pixel);
  }
}

}  // namespace kvo
