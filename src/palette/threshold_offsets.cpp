/*
 * Turns thresholds into signed channel offsets, packs them as bytes to add and to take away, and
 * derives a spread from a palette. Matrix values and noise bytes are first placed at the middle of
 * their step between 0 and 1, then scaled around one half. Nothing is kept between calls, and
 * preconditions are asserts, which a build with NDEBUG drops.
 */
#include "palette/threshold_offsets.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace kvo {

int32_t rounded_offset(double x) {
  // The cast truncates towards zero, so the half is added away from zero first: -2.5 becomes -3.0
  // and gives -3.
  return static_cast<int32_t>(x < 0.0 ? x - 0.5 : x + 0.5);
}

int32_t threshold_offset(double t, int32_t spread) {
  assert(spread >= 0 && spread <= kMostSpread);
  return rounded_offset(static_cast<double>(spread) * (t - 0.5));
}

int32_t matrix_offset(int32_t m, int64_t cells, int32_t spread) {
  assert(cells >= 1);
  // With 4 cells and spread 64, m = 0 gives t = 0.125 and offset -24, and m = 3 or more gives +24.
  const int64_t held = std::clamp<int64_t>(m, 0, cells - 1);
  return threshold_offset(
      (static_cast<double>(held) + 0.5) / static_cast<double>(cells), spread);
}

int32_t byte_offset(int b, int32_t spread) {
  assert(b >= 0 && b < 256);
  return threshold_offset((b + 0.5) / 256.0, spread);
}

namespace {

uint32_t up_byte(int32_t offset) {
  return static_cast<uint32_t>(std::max(offset, 0));
}
uint32_t down_byte(int32_t offset) {
  return static_cast<uint32_t>(std::max(-offset, 0));
}

}  // namespace

ChannelSteps channel_steps(int32_t red, int32_t green, int32_t blue) {
  // Each offset must lie in -255 .. 255, or its bits spill into the neighbouring channel.
  return {up_byte(red) << 16 | up_byte(green) << 8 | up_byte(blue),
          down_byte(red) << 16 | down_byte(green) << 8 | down_byte(blue)};
}

ByteOffsetTable byte_offset_table(int32_t spread) {
  ByteOffsetTable table{};
  table.spread = spread;
  for (int b = 0; b < 256; ++b) {
    const int32_t offset = byte_offset(b, spread);
    // Even spread 255 gives only -127 .. 127, so the narrowing loses nothing.
    table.up[static_cast<unsigned>(b)] = static_cast<uint8_t>(up_byte(offset));
    table.down[static_cast<unsigned>(b)] =
        static_cast<uint8_t>(down_byte(offset));
  }
  return table;
}

int32_t spread_from_palette(const uint32_t* palette, int32_t count) {
  assert(count >= 1 && count <= 256);
  std::array<uint32_t, 256> colors{};
  for (int32_t k = 0; k < count; ++k) {
    colors[static_cast<unsigned>(k)] = palette[k] & 0xFFFFFFu;
  }
  // std::unique drops only adjacent equals, so duplicates must be sorted together; one left in
  // would give a distance of 0.
  std::sort(colors.begin(), colors.begin() + count);
  const auto distinct = static_cast<int32_t>(
      std::unique(colors.begin(), colors.begin() + count) - colors.begin());
  if (distinct < 2) return 0;

  const auto channel = [](uint32_t color, int shift) {
    return static_cast<int32_t>((color >> shift) & 0xFFu);
  };
  std::array<int32_t, 256> nearest{};
  for (int32_t i = 0; i < distinct; ++i) {
    const uint32_t a = colors[static_cast<unsigned>(i)];
    int32_t least = INT32_MAX;
    for (int32_t j = 0; j < distinct; ++j) {
      if (j == i) continue;
      const uint32_t b = colors[static_cast<unsigned>(j)];
      const int32_t dr = channel(a, 16) - channel(b, 16);
      const int32_t dg = channel(a, 8) - channel(b, 8);
      const int32_t db = channel(a, 0) - channel(b, 0);
      least = std::min(least, dr * dr + dg * dg + db * db);
    }
    nearest[static_cast<unsigned>(i)] = least;
  }
  // The squared distances sort as the distances do, and stay exact.
  const auto middle = nearest.begin() + distinct / 2;
  std::nth_element(nearest.begin(), middle, nearest.begin() + distinct);
  // Black and white alone are about 441.7 apart, which the next line holds to 255.
  const double distance = std::sqrt(static_cast<double>(*middle));
  return std::min(kMostSpread, rounded_offset(kSpreadPerDistance * distance));
}

}  // namespace kvo
