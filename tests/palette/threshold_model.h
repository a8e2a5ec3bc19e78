/*
 * Computes, in plain floating point, the picture and index plane expected from a threshold dither
 * onto a palette. threshold_model walks the pixels, asks a callable for three thresholds at each
 * visible one, shifts the channels, and maps all the shifted colours together before it writes any
 * result. The functions ending in _thresholds build those callables from a matrix, a noise texture
 * or a seed. The matrix and noise callables hold their vector by reference, so the vector must
 * outlive them.
 */
#pragma once

// A plain model of the threshold dithers onto a palette, written from
// docs/rules.md ("How a threshold moves a pixel onto a palette") and nothing
// else: the exports are held to it. The nearest entry is asked of
// VRAMCopyPalMode, whose search the rules name.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "kvoDither.h"

namespace kvo::test {

struct ThresholdModelResult {
  std::vector<uint32_t> pixels;
  std::vector<uint8_t> indices;
};

// The cast truncates towards zero, so halves go away from it: -12.5 becomes -13.0 and gives -13,
// while -0.49 becomes -0.99 and gives 0.
inline int model_round(double x) {
  return static_cast<int>(x < 0 ? x - 0.5 : x + 0.5);
}

inline int model_spread_from_palette(const std::vector<uint32_t>& palette) {
  std::vector<uint32_t> colors;
  // The top byte is dropped first, so entries that differ only there merge as one colour below.
  for (const uint32_t entry : palette) colors.push_back(entry & 0xFFFFFFu);
  std::sort(colors.begin(), colors.end());
  colors.erase(std::unique(colors.begin(), colors.end()), colors.end());
  // A lone colour has no neighbour, and its distance would stay at the 1e9 start value.
  if (colors.size() < 2) return 0;
  std::vector<double> nearest;
  for (const uint32_t a : colors) {
    double least = 1e9;
    for (const uint32_t b : colors) {
      // The list holds no duplicates, so equality means the colour itself, whose distance of 0
      // would win every time.
      if (a == b) continue;
      const double dr = double((a >> 16) & 255) - double((b >> 16) & 255);
      const double dg = double((a >> 8) & 255) - double((b >> 8) & 255);
      const double db = double(a & 255) - double(b & 255);
      least = std::min(least, std::sqrt(dr * dr + dg * dg + db * db));
    }
    nearest.push_back(least);
  }
  std::sort(nearest.begin(), nearest.end());
  // With an even count this is the upper of the two middle distances, not their mean.
  return std::min(255, model_round(nearest[nearest.size() / 2]));
}

// Unsigned products wrap modulo 2^32. Each step can be undone, so different inputs give different
// outputs, and 0 stays 0.
inline uint32_t model_lowbias32(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  return x;
}

// The three thresholds of the pixel at `index` (x, y), red, green, blue.
struct ModelThresholds {
  double red, green, blue;
};

// Each channel moved by spread * (t - 0.5), rounded, held to 0 .. 255, then
// the nearest entry of the moved colour; transparent pixels stay.
template <typename ThresholdsAt>
ThresholdModelResult threshold_model(const std::vector<uint32_t>& pixels,
                                     int32_t width,
                                     const std::vector<uint32_t>& palette,
                                     int spread, ThresholdsAt thresholds_at,
                                     const std::vector<uint8_t>& indices) {
  // The request is replaced by a real spread before any offset is computed from it.
  if (spread == KVO_SPREAD_FROM_PALETTE) {
    spread = model_spread_from_palette(palette);
  }
  std::vector<uint8_t> quad;
  for (const uint32_t entry : palette) {
    // Entries are 0xRRGGBB values, laid out here as blue, green, red and a zero byte.
    quad.insert(quad.end(),
                {uint8_t(entry), uint8_t(entry >> 8), uint8_t(entry >> 16), 0});
  }
  // Every moved colour into one 24-bit DIB row, mapped in one call.
  std::vector<uint8_t> moved_colors;
  // Positions of the pixels that were mapped: mapped[k] belongs to pixel visible[k], since
  // transparent ones are skipped.
  std::vector<std::size_t> visible;
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const uint32_t pixel = pixels[i];
    if ((pixel >> 24) == 0) continue;
    const auto x = static_cast<int32_t>(i % static_cast<std::size_t>(width));
    const auto y = static_cast<int32_t>(i / static_cast<std::size_t>(width));
    const ModelThresholds t = thresholds_at(x, y, static_cast<uint32_t>(i));
    const auto moved = [&](int shift, double threshold) {
      const int v = int((pixel >> shift) & 255);
      // The offset is rounded before it is added. Spread 100 and threshold 0.375 give -12.5, so
      // -13, and a channel of 10 ends at 0 rather than -3.
      const int offset = model_round(spread * (threshold - 0.5));
      return uint8_t(std::clamp(v + offset, 0, 255));
    };
    moved_colors.insert(
        moved_colors.end(),
        {moved(0, t.blue), moved(8, t.green), moved(16, t.red)});
    visible.push_back(i);
  }
  ThresholdModelResult result{pixels, indices};
  // A picture with no visible pixel comes back as it was, without a mapping call on an empty row.
  if (visible.empty()) return result;
  const auto count = static_cast<int32_t>(visible.size());
  moved_colors.resize(moved_colors.size() + 4);  // the row's padding
  std::vector<uint8_t> mapped(visible.size() + 4);
  VRAMCopyPalMode(moved_colors.data(), mapped.data(), count, 1,
                  int32_t(palette.size()), quad.data(), 0);
  for (std::size_t k = 0; k < visible.size(); ++k) {
    const std::size_t i = visible[k];
    // Alpha comes from the source pixel and only the colour from the palette, whose top byte is
    // ignored.
    result.pixels[i] =
        (pixels[i] & 0xFF000000u) | (palette[mapped[k]] & 0xFFFFFFu);
    // An empty index vector stands for no plane. Where there is one, transparent pixels keep the
    // index they came with.
    if (!result.indices.empty()) result.indices[i] = mapped[k];
  }
  return result;
}

// The thresholds of each dither, as the rules give them.
inline auto model_matrix_thresholds(const std::vector<int32_t>& matrix,
                                    int32_t matrix_width,
                                    int32_t matrix_height) {
  return
      [&matrix, matrix_width, matrix_height](int32_t x, int32_t y, uint32_t) {
        // Multiplied as doubles, so large matrices cannot overflow a 32-bit product.
        const double cells = double(matrix_width) * double(matrix_height);
        const int32_t m = matrix[static_cast<std::size_t>(
            (y % matrix_height) * matrix_width + x % matrix_width)];
        const double held = std::clamp(double(m), 0.0, cells - 1);
        // The threshold sits in the middle of its cell: in a 2 by 2 matrix a value of 1 gives
        // 0.375, and a value of 9 is held to 3 and gives 0.875.
        const double t = (held + 0.5) / cells;
        return ModelThresholds{t, t, t};
      };
}

// The half keeps the result strictly inside 0 to 1: byte 0 gives 1/512 and byte 255 gives 511/512.
inline double model_byte_threshold(uint32_t byte) {
  return (double(byte & 255) + 0.5) / 256;
}

inline auto model_noise_thresholds(const std::vector<uint32_t>& noise,
                                   int32_t noise_width, int32_t noise_height) {
  return [&noise, noise_width, noise_height](int32_t x, int32_t y, uint32_t) {
    const uint32_t texel = noise[static_cast<std::size_t>(
        (y % noise_height) * noise_width + x % noise_width)];
    return ModelThresholds{model_byte_threshold(texel >> 16),
                           model_byte_threshold(texel >> 8),
                           model_byte_threshold(texel)};
  };
}

inline auto model_random_thresholds(uint32_t seed) {
  return [seed](int32_t, int32_t, uint32_t index) {
    // The seed is mixed before the index is added. Added raw, seed 1 would give the pattern of
    // seed 0 moved by one pixel.
    const uint32_t noise = model_lowbias32(index + model_lowbias32(seed));
    return ModelThresholds{model_byte_threshold(noise >> 16),
                           model_byte_threshold(noise >> 8),
                           model_byte_threshold(noise)};
  };
}

}  // namespace kvo::test
