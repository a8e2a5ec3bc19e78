#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace kvo::test {

// A small reader of uncompressed, bottom-up, indexed BMP files, written for
// the tests from the format alone: it shares no code with the writer and
// unpacks each pixel from its bit position instead of shifting bytes.
struct DecodedBmp {
  int32_t width = 0;
  int32_t height = 0;
  int bits_per_pixel = 0;
  uint32_t colors_used = 0;
  std::vector<uint8_t> palette;            // 4 bytes per entry, as stored
  std::vector<std::vector<uint8_t>> rows;  // indices, first stored row first
  bool unused_bits_zero = true;  // bits past the last pixel and row padding
};

inline uint32_t read_le(const std::vector<uint8_t>& file, std::size_t at,
                        int bytes) {
  uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) {
    value = value * 256 + file[at + static_cast<std::size_t>(i)];
  }
  return value;
}

inline std::optional<DecodedBmp> read_bmp(const std::vector<uint8_t>& file) {
  if (file.size() < 54 || file[0] != 'B' || file[1] != 'M') return std::nullopt;
  if (read_le(file, 2, 4) != file.size()) return std::nullopt;
  if (read_le(file, 6, 4) != 0 || read_le(file, 14, 4) != 40)
    return std::nullopt;
  if (read_le(file, 26, 2) != 1 || read_le(file, 30, 4) != 0)
    return std::nullopt;
  DecodedBmp bmp;
  bmp.width = static_cast<int32_t>(read_le(file, 18, 4));
  bmp.height = static_cast<int32_t>(read_le(file, 22, 4));
  bmp.bits_per_pixel = static_cast<int>(read_le(file, 28, 2));
  bmp.colors_used = read_le(file, 46, 4);
  const uint32_t offset = read_le(file, 10, 4);
  const uint32_t image_size = read_le(file, 34, 4);
  if (bmp.width < 1 || bmp.height < 1) return std::nullopt;
  if (offset != 54 + 4 * bmp.colors_used) return std::nullopt;
  if (offset + image_size != file.size()) return std::nullopt;

  bmp.palette.assign(file.begin() + 54, file.begin() + offset);
  const auto bits = static_cast<std::size_t>(bmp.bits_per_pixel);
  const std::size_t row_size =
      (static_cast<std::size_t>(bmp.width) * bits + 31) / 32 * 4;
  if (row_size * static_cast<std::size_t>(bmp.height) != image_size) {
    return std::nullopt;
  }
  auto bit_at = [&](std::size_t row_start, std::size_t bit) {
    const uint8_t byte = file[row_start + bit / 8];
    return (byte >> (7 - bit % 8)) & 1;
  };
  for (int32_t y = 0; y < bmp.height; ++y) {
    const std::size_t row_start =
        offset + static_cast<std::size_t>(y) * row_size;
    std::vector<uint8_t> row;
    for (std::size_t x = 0; x < static_cast<std::size_t>(bmp.width); ++x) {
      unsigned index = 0;
      for (std::size_t b = 0; b < bits; ++b) {
        index =
            index * 2 + static_cast<unsigned>(bit_at(row_start, x * bits + b));
      }
      row.push_back(static_cast<uint8_t>(index));
    }
    for (std::size_t bit = static_cast<std::size_t>(bmp.width) * bits;
         bit < row_size * 8; ++bit) {
      if (bit_at(row_start, bit) != 0) bmp.unused_bits_zero = false;
    }
    bmp.rows.push_back(std::move(row));
  }
  return bmp;
}

}  // namespace kvo::test
