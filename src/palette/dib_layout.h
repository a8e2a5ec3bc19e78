#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>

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

}  // namespace kvo
