#pragma once

// A plain model of the option diffusers, written from docs/rules.md and not
// from the library: one pixel at a time in walk order, the arrived error of
// every pixel held apart in 64 bits, every share formed from exact integers,
// the linear-light tables from the sRGB formula. Slow and obvious, so that
// the exports can be held to it.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "palette/nearest_palette.h"

namespace kvo::test {

struct ModelNeighbour {
  int dx;
  int dy;
  int weight;
};

struct ModelKernel {
  int divisor;
  std::vector<ModelNeighbour> neighbours;
};

// The nine kernels by number, as the rules give their tables.
inline const std::vector<ModelKernel>& model_kernels() {
  static const std::vector<ModelKernel> kernels = {
      {16, {{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}}},
      {32, {{1, 0, 8}, {2, 0, 4}, {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8},
            {1, 1, 4}, {2, 1, 2}}},
      {16, {{1, 0, 4}, {2, 0, 3}, {-2, 1, 1}, {-1, 1, 2}, {0, 1, 3},
            {1, 1, 2}, {2, 1, 1}}},
      {8, {{1, 0, 1}, {2, 0, 1}, {-1, 1, 1}, {0, 1, 1}, {1, 1, 1}, {0, 2, 1}}},
      {48, {{1, 0, 7}, {2, 0, 5}, {-2, 1, 3}, {-1, 1, 5}, {0, 1, 7},
            {1, 1, 5}, {2, 1, 3}, {-2, 2, 1}, {-1, 2, 3}, {0, 2, 5},
            {1, 2, 3}, {2, 2, 1}}},
      {42, {{1, 0, 8}, {2, 0, 4}, {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8},
            {1, 1, 4}, {2, 1, 2}, {-2, 2, 1}, {-1, 2, 2}, {0, 2, 4},
            {1, 2, 2}, {2, 2, 1}}},
      {32, {{1, 0, 5}, {2, 0, 3}, {-2, 1, 2}, {-1, 1, 4}, {0, 1, 5},
            {1, 1, 4}, {2, 1, 2}, {-1, 2, 2}, {0, 2, 3}, {1, 2, 2}}},
      {4, {{1, 0, 2}, {-1, 1, 1}, {0, 1, 1}}},
      {8, {{1, 0, 3}, {0, 1, 3}, {1, 1, 2}}},
  };
  return kernels;
}

// error x weight x strength / (divisor x 256), nearest, halves away from 0.
inline int model_share(int error, int weight, int divisor, int strength) {
  const int64_t numerator = int64_t{std::abs(error)} * weight * strength;
  const int64_t denominator = int64_t{divisor} * 256;
  const int64_t magnitude = (2 * numerator + denominator) / (2 * denominator);
  return static_cast<int>(error < 0 ? -magnitude : magnitude);
}

inline int model_linear_of(int byte) {
  const double c = byte / 255.0;
  const double linear =
      c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  return static_cast<int>(std::floor(linear * 65535.0 + 0.5));
}

// The nearest byte of a linear value, the lower of two equally near.
inline int model_byte_of(int linear) {
  static const std::vector<int> bytes = [] {
    std::vector<int> table(65536);
    int byte = 0;
    for (int v = 0; v < 65536; ++v) {
      while (byte < 255 && std::abs(model_linear_of(byte + 1) - v) <
                               std::abs(model_linear_of(byte) - v)) {
        ++byte;
      }
      table[static_cast<size_t>(v)] = byte;
    }
    return table;
  }();
  return bytes[static_cast<size_t>(linear)];
}

// The nearest level of each channel, by the rule of the level exports.
inline int model_nearest_level(int steps, int v) {
  if (steps == 0) return 0;
  const double step = 255.0 / steps;
  const int i = static_cast<int>(v / step + 0.5);
  return i == steps ? 255 : static_cast<int>(i * step + 0.5);
}

struct ModelRun {
  int kernel;
  bool serpentine;
  bool linear;
  int strength;
};

// The walk of the rules: every pixel's error arrives exactly in domain units
// (256 x byte, or the linear-light value), the value is clamped once, when
// read; quantise(pixel, index) gives the new pixel from the bytes that value
// rounds to. The walk starts `start` positions into the picture's walk with
// no error arrived, as a call from there with a cleared buffer does.
template <typename Quantise>
void model_diffuse(std::vector<uint32_t>& pixels, int width, int height,
                   const ModelRun& run, int start, Quantise quantise) {
  const ModelKernel& kernel = model_kernels()[static_cast<size_t>(run.kernel)];
  auto channel = [](uint32_t p, int c) { return int((p >> (16 - 8 * c)) & 0xFF); };
  auto domain = [&](int byte) {
    return run.linear ? model_linear_of(byte) : 256 * byte;
  };
  auto byte_of = [&](int value) {
    return run.linear ? model_byte_of(value) : (value + 128) / 256;
  };
  const int most = run.linear ? 65535 : 65280;
  std::vector<int64_t> arrived(static_cast<size_t>(width) * height * 3, 0);
  for (int position = start; position < width * height; ++position) {
    const int y = position / width;
    const bool reversed = run.serpentine && y % 2 == 1;
    const int x = reversed ? width - 1 - position % width : position % width;
    const int dir = reversed ? -1 : 1;
    uint32_t& p = pixels[static_cast<size_t>(y * width + x)];
    if ((p >> 24) == 0) continue;
    int values[3];
    uint32_t searched = p & 0xFF000000u;
    for (int c = 0; c < 3; ++c) {
      const int64_t sum =
          domain(channel(p, c)) + arrived[static_cast<size_t>(y * width + x) * 3 + c];
      values[c] = static_cast<int>(std::clamp<int64_t>(sum, 0, most));
      searched |= uint32_t(byte_of(values[c])) << (16 - 8 * c);
    }
    const uint32_t now = quantise(searched, y * width + x);
    p = now;
    for (const ModelNeighbour& n : kernel.neighbours) {
      const int nx = x + n.dx * dir;
      const int ny = y + n.dy;
      if (nx < 0 || nx >= width || ny >= height) continue;
      for (int c = 0; c < 3; ++c) {
        const int error = values[c] - domain(channel(now, c));
        arrived[static_cast<size_t>(ny * width + nx) * 3 + c] +=
            model_share(error, n.weight, kernel.divisor, run.strength);
      }
    }
  }
}

inline void model_diffuse_levels(std::vector<uint32_t>& pixels, int width,
                                 int height, uint32_t levels,
                                 const ModelRun& run, int start) {
  const int steps[3] = {int(levels >> 16 & 0xFF), int(levels >> 8 & 0xFF),
                        int(levels & 0xFF)};
  model_diffuse(pixels, width, height, run, start, [&](uint32_t p, int) {
    uint32_t q = p & 0xFF000000u;
    for (int c = 0; c < 3; ++c) {
      const int v = int((p >> (16 - 8 * c)) & 0xFF);
      q |= uint32_t(model_nearest_level(steps[c], v)) << (16 - 8 * c);
    }
    return q;
  });
}

// The nearest entry is VRAMCopyPalMode's, whose own tests hold its search;
// the model takes the reference search entry by entry.
inline void model_diffuse_palette(std::vector<uint32_t>& pixels, int width,
                                  int height,
                                  const std::vector<uint32_t>& palette,
                                  const ModelRun& run, int start,
                                  std::vector<uint8_t>& indices) {
  const ActivePalette active =
      load_active_palette_words(palette.data(), static_cast<int>(palette.size()));
  model_diffuse(pixels, width, height, run, start, [&](uint32_t p, int at) {
    const uint8_t index = nearest_palette_index(
        active, int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF));
    indices[static_cast<size_t>(at)] = index;
    return (p & 0xFF000000u) | (palette[index] & 0xFFFFFFu);
  });
}

}  // namespace kvo::test
