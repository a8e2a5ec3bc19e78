#pragma once

#include <cstdint>
#include <vector>

#include "frame/level_table.h"
#include "frame/pixel_channels.h"
#include "reduce/threshold_level.h"

namespace kvo::test {

// The matrix threshold in its closed form, N * (v * n / 256 - lower) + v /
// 256 with the fraction dropped toward minus infinity, in exact whole
// numbers.
inline int64_t closed_form_threshold(int n, int v, int lower, int64_t cells) {
  const int64_t numerator = cells * (v * n - 256 * lower) + v;
  return numerator >= 0 ? numerator / 256 : -((-numerator + 255) / 256);
}

// The blue-noise dither by its defining double rule, pixel by pixel from
// `start`, each channel against its own byte of the texel under the pixel.
inline std::vector<uint32_t> blue_noise_reference(
    std::vector<uint32_t> pixels, int32_t width,
    const std::vector<uint32_t>& texture, int32_t texture_width,
    int32_t texture_height, uint32_t levels, int32_t start) {
  const LevelTables tables = build_level_tables(levels);
  const auto level = [](const LevelTable& table, int v, int noise) {
    return threshold_level(table, noise_scale(table), v, noise);
  };
  for (size_t i = static_cast<size_t>(start); i < pixels.size(); ++i) {
    const uint32_t pixel = pixels[i];
    if (is_transparent(pixel)) continue;
    const auto x = static_cast<int32_t>(i) % width;
    const auto y = static_cast<int32_t>(i) / width;
    const uint32_t texel = texture[static_cast<size_t>(
        x % texture_width + texture_width * (y % texture_height))];
    pixels[i] =
        with_channels(pixel, level(tables.red, red_of(pixel), red_of(texel)),
                      level(tables.green, green_of(pixel), green_of(texel)),
                      level(tables.blue, blue_of(pixel), blue_of(texel)));
  }
  return pixels;
}

// The matrix dither by the closed-form threshold, pixel by pixel from
// `start`, one matrix value for all three channels.
inline std::vector<uint32_t> matrix_reference(
    std::vector<uint32_t> pixels, int32_t width,
    const std::vector<int32_t>& matrix, int32_t matrix_width,
    int32_t matrix_height, uint32_t levels, int32_t start) {
  const LevelTables tables = build_level_tables(levels);
  const int64_t cells = int64_t{matrix_width} * matrix_height;
  const auto level = [cells](const LevelTable& table, int v, int32_t m) {
    const LevelBracket bracket = level_bracket(table, v);
    const bool up =
        m < closed_form_threshold(table.steps, v, bracket.lower, cells);
    return table.entries[up ? bracket.upper : bracket.lower];
  };
  for (size_t i = static_cast<size_t>(start); i < pixels.size(); ++i) {
    const uint32_t pixel = pixels[i];
    if (is_transparent(pixel)) continue;
    const auto x = static_cast<int32_t>(i) % width;
    const auto y = static_cast<int32_t>(i) / width;
    const int32_t m = matrix[static_cast<size_t>(
        x % matrix_width + matrix_width * (y % matrix_height))];
    pixels[i] = with_channels(pixel, level(tables.red, red_of(pixel), m),
                              level(tables.green, green_of(pixel), m),
                              level(tables.blue, blue_of(pixel), m));
  }
  return pixels;
}

}  // namespace kvo::test
