#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kvo::test {

struct Rgb {
  uint8_t red;
  uint8_t green;
  uint8_t blue;

  uint32_t key() const {
    return uint32_t{red} << 16 | uint32_t{green} << 8 | blue;
  }
  static Rgb of_key(uint32_t key) {
    return {static_cast<uint8_t>(key >> 16), static_cast<uint8_t>(key >> 8),
            static_cast<uint8_t>(key)};
  }
};

// Bytes per DIB row, written out independently of the library's helper.
inline std::size_t row_bytes(int32_t width, int bits_per_pixel) {
  const std::size_t bits = static_cast<std::size_t>(width) *
                           static_cast<std::size_t>(bits_per_pixel);
  return (bits + 31) / 32 * 4;
}

// A 24-bit DIB whose padding bytes start as `padding`, so that a test can
// tell whether they were read.
struct Dib24 {
  int32_t width;
  int32_t height;
  std::size_t stride;
  std::vector<uint8_t> bytes;

  Dib24(int32_t w, int32_t h, uint8_t padding = 0xA5)
      : width(w),
        height(h),
        stride(row_bytes(w, 24)),
        bytes(stride * static_cast<std::size_t>(h), padding) {}

  void set(int32_t x, int32_t y, Rgb color) {
    uint8_t* pixel = bytes.data() + static_cast<std::size_t>(y) * stride +
                     3 * static_cast<std::size_t>(x);
    pixel[0] = color.blue;
    pixel[1] = color.green;
    pixel[2] = color.red;
  }
  void fill(Rgb color) {
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) set(x, y, color);
    }
  }
  const uint8_t* data() const { return bytes.data(); }
};

// An 8-bit DIB of indices, every byte `fill` to begin with.
struct Dib8 {
  int32_t width;
  int32_t height;
  std::size_t stride;
  std::vector<uint8_t> bytes;

  Dib8(int32_t w, int32_t h, uint8_t fill = 0xEE)
      : width(w),
        height(h),
        stride(row_bytes(w, 8)),
        bytes(stride * static_cast<std::size_t>(h), fill) {}

  uint8_t at(int32_t x, int32_t y) const {
    return bytes[static_cast<std::size_t>(y) * stride +
                 static_cast<std::size_t>(x)];
  }
  void set(int32_t x, int32_t y, uint8_t index) {
    bytes[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x)] =
        index;
  }
  uint8_t* data() { return bytes.data(); }
};

// Palette entries as the library reads them: blue, green, red, reserved.
inline std::vector<uint8_t> palette_bytes(const std::vector<Rgb>& colors,
                                          uint8_t reserved = 0) {
  std::vector<uint8_t> bytes;
  for (const Rgb& c : colors) {
    bytes.insert(bytes.end(), {c.blue, c.green, c.red, reserved});
  }
  return bytes;
}

}  // namespace kvo::test
