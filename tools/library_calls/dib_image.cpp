/*
 * Turns ARGB pictures into 24-bit DIB rows and reads such rows back as colour keys. Both
 * directions step from row to row by the stored stride, so padding bytes never end up in a pixel.
 */
#include "library_calls/dib_image.h"

namespace kvodither {

// Rounds the row's bits up to whole 32-bit words: 5 pixels are 120 bits, so 4 words or 16 bytes,
// one of them padding.
int32_t dib24_stride(int32_t width) { return (width * 24 + 31) / 32 * 4; }
int32_t dib8_stride(int32_t width) { return (width * 8 + 31) / 32 * 4; }

uint32_t flatten_over_white(uint32_t pixel) {
  const uint32_t alpha = pixel >> 24;
  if (alpha == 0xFF) return pixel & 0xFFFFFFu;
  uint32_t key = 0;
  for (int shift = 16; shift >= 0; shift -= 8) {
    const uint32_t channel = pixel >> shift & 0xFF;
    // Adding 127 before the division rounds to nearest: channel 0 at alpha 128 gives 32512 / 255 =
    // 127.
    const uint32_t blended =
        (channel * alpha + 255 * (255 - alpha) + 127) / 255;
    key |= blended << shift;
  }
  return key;
}

Dib24 to_dib24(const ArgbImage& image) {
  Dib24 dib;
  dib.width = image.width;
  dib.height = image.height;
  dib.stride = dib24_stride(image.width);
  // The zero fill also sets the padding, which the loop below never writes.
  dib.bytes.assign(size_t(dib.stride) * size_t(image.height), 0);
  for (int32_t y = 0; y < image.height; ++y) {
    const uint32_t* in = image.pixels.data() + size_t(y) * size_t(image.width);
    uint8_t* out =
        dib.bytes.data() + size_t(image.height - 1 - y) * size_t(dib.stride);
    for (int32_t x = 0; x < image.width; ++x, out += 3) {
      const uint32_t key = flatten_over_white(in[x]);
      out[0] = static_cast<uint8_t>(key);
      out[1] = static_cast<uint8_t>(key >> 8);
      out[2] = static_cast<uint8_t>(key >> 16);
    }
  }
  return dib;
}

std::vector<uint32_t> dib24_keys(const Dib24& dib) {
  std::vector<uint32_t> keys;
  keys.reserve(size_t(dib.width) * size_t(dib.height));
  for (int32_t y = 0; y < dib.height; ++y) {
    const uint8_t* in = dib.bytes.data() + size_t(y) * size_t(dib.stride);
    for (int32_t x = 0; x < dib.width; ++x, in += 3) {
      keys.push_back(uint32_t{in[2]} << 16 | uint32_t{in[1]} << 8 | in[0]);
    }
  }
  return keys;
}

}  // namespace kvodither
