/*
 * Turns pixels into an ordered palette in the steps that model_build_palette chains together. The
 * pixels first become weighted points, packed 0xRRGGBB colours with their counts. If the points
 * outnumber the wanted colours, a median cut splits them into boxes, the box means become the
 * entries, and k-means passes refine those against the same points. The entries then come out
 * sorted by luma, without duplicates. Sums, counts and means stay in integers; doubles serve for
 * the errors of the boxes.
 */
#pragma once

// A plain model of kvoBuildPalette written from docs/rules.md ("How a
// palette is built"), with std containers and no care for speed: the
// export is held to it.
#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "palette/nearest_palette.h"

namespace kvo::test {

struct ModelPoint {
  uint32_t key;
  uint64_t count;
};

// Channel 0 is red, 1 green and 2 blue; c must stay within that range, as 3 would shift by -8.
inline int model_channel(uint32_t key, int c) {
  return static_cast<int>(key >> (16 - 8 * c) & 0xFF);
}

// The points: the distinct visible colours, or, beyond 65536 of them, the
// rounded means of the occupied cells of six bits a channel.
inline std::vector<ModelPoint> model_points(const std::vector<uint32_t>& pixels) {
  std::map<uint32_t, uint64_t> exact;
  for (uint32_t pixel : pixels) {
    if (pixel >> 24) ++exact[pixel & 0xFFFFFF];
  }
  std::vector<ModelPoint> points;
  if (exact.size() <= 65536) {
    for (const auto& [key, count] : exact) points.push_back({key, count});
    return points;
  }
  std::map<uint32_t, std::array<uint64_t, 4>> cells;
  for (const auto& [key, count] : exact) {
    // The top six bits of each channel name the cell: 0x070503 has 1, 1 and 0 there, which pack to
    // 0x1040.
    const uint32_t cell = (key >> 18 & 63) << 12 | (key >> 10 & 63) << 6 |
                          (key >> 2 & 63);
    auto& sums = cells[cell];
    sums[0] += count;
    for (int c = 0; c < 3; ++c) sums[1 + c] += count * model_channel(key, c);
  }
  for (const auto& [cell, sums] : cells) {
    uint32_t key = 0;
    for (int c = 0; c < 3; ++c) {
      // Half the count added before the division rounds to nearest, halves up: a sum of 6 over 4
      // pixels gives (6 + 2) / 4 = 2. A cell comes into being with its first colour, so the
      // divisor is not zero.
      key = key << 8 | static_cast<uint32_t>((sums[1 + c] + sums[0] / 2) / sums[0]);
    }
    points.push_back({key, sums[0]});
  }
  return points;
}

struct ModelBox {
  std::vector<ModelPoint> points;
  uint64_t pixels = 0;
  std::array<uint64_t, 3> sum{};
  std::array<double, 3> error{};
};

inline ModelBox model_box(std::vector<ModelPoint> points) {
  ModelBox box;
  box.points = std::move(points);
  std::array<uint64_t, 3> squares{};
  for (const ModelPoint& p : box.points) {
    box.pixels += p.count;
    for (int c = 0; c < 3; ++c) {
      const uint64_t v = static_cast<uint64_t>(model_channel(p.key, c));
      box.sum[size_t(c)] += v * p.count;
      squares[size_t(c)] += v * v * p.count;
    }
  }
  for (int c = 0; c < 3; ++c) {
    const double s = static_cast<double>(box.sum[size_t(c)]);
    // The squared deviation from the mean, as the sum of squares less the squared sum over the
    // pixels: nine pixels at 0 and one at 10 give 100 - 100 / 10 = 90. Needs at least one point,
    // or this is zero divided by zero.
    box.error[size_t(c)] = static_cast<double>(squares[size_t(c)]) -
                           s * s / static_cast<double>(box.pixels);
  }
  return box;
}

inline double total_error(const ModelBox& box) {
  return box.error[0] + box.error[1] + box.error[2];
}

inline uint32_t model_mean(const std::array<uint64_t, 3>& sum, uint64_t pixels) {
  uint32_t key = 0;
  for (int c = 0; c < 3; ++c) {
    key = key << 8 | static_cast<uint32_t>((sum[size_t(c)] + pixels / 2) / pixels);
  }
  return key;
}

// Cuts the box of largest total error in two until there are enough boxes or none holds two
// points, so fewer than colors entries can come back.
inline std::vector<uint32_t> model_median_cut(std::vector<ModelPoint> points,
                                              int colors) {
  std::vector<ModelBox> boxes{model_box(std::move(points))};
  while (static_cast<int>(boxes.size()) < colors) {
    int worst = -1;
    for (int b = 0; b < static_cast<int>(boxes.size()); ++b) {
      if (boxes[size_t(b)].points.size() < 2) continue;
      // The strict comparison leaves a tie with the earliest box, so the order of the boxes is
      // part of the result.
      if (worst < 0 || total_error(boxes[size_t(b)]) > total_error(boxes[size_t(worst)])) {
        worst = b;
      }
    }
    if (worst < 0) break;
    // A copy, because the box's place is overwritten below and push_back may move the vector's
    // storage.
    ModelBox whole = boxes[size_t(worst)];
    const auto& e = whole.error;
    // Equal errors prefer red to green and green to blue.
    const int channel = e[0] >= e[1] && e[0] >= e[2] ? 0 : (e[1] >= e[2] ? 1 : 2);
    std::vector<ModelPoint> sorted = whole.points;
    std::sort(sorted.begin(), sorted.end(), [&](const ModelPoint& a, const ModelPoint& b) {
      const int va = model_channel(a.key, channel);
      const int vb = model_channel(b.key, channel);
      // The key settles equal channel values, so the order, and with it the cut, does not depend
      // on how std::sort treats ties.
      return va != vb ? va < vb : a.key < b.key;
    });
    size_t cut = 0;
    uint64_t before = 0;
    // Takes points until they hold half the pixels, but leaves at least one for the other side.
    // Counts 9, 1, 1 cut after the first, as 18 >= 11; counts 1, 1, 9 cut after the second, where
    // the bound on cut ends the loop.
    while (cut + 1 < sorted.size()) {
      before += sorted[cut++].count;
      if (2 * before >= whole.pixels) break;
    }
    boxes[size_t(worst)] = model_box({sorted.begin(), sorted.begin() + std::ptrdiff_t(cut)});
    boxes.push_back(model_box({sorted.begin() + std::ptrdiff_t(cut), sorted.end()}));
  }
  std::vector<uint32_t> entries;
  for (const ModelBox& box : boxes) entries.push_back(model_mean(box.sum, box.pixels));
  return entries;
}

// The palette as the nearest-entry rule of VRAMCopyPalMode takes it.
inline ActivePalette model_palette(const std::vector<uint32_t>& entries) {
  std::vector<uint8_t> bytes;
  for (uint32_t e : entries) {
    // Blue, green, red, then a zero byte: 0x102030 becomes 30 20 10 00.
    bytes.insert(bytes.end(), {uint8_t(e), uint8_t(e >> 8), uint8_t(e >> 16), 0});
  }
  return load_active_palette(bytes.data(), static_cast<int>(entries.size()));
}

inline uint8_t model_nearest(const ActivePalette& palette, uint32_t key) {
  return nearest_palette_index(palette, model_channel(key, 0),
                               model_channel(key, 1), model_channel(key, 2));
}

// Each point's count times its squared distance to its nearest entry.
inline uint64_t model_error(const std::vector<ModelPoint>& points,
                            const std::vector<uint32_t>& entries) {
  const ActivePalette palette = model_palette(entries);
  uint64_t error = 0;
  for (const ModelPoint& p : points) {
    const uint32_t e = entries[model_nearest(palette, p.key)];
    uint64_t d = 0;
    for (int c = 0; c < 3; ++c) {
      const int64_t v = model_channel(p.key, c) - model_channel(e, c);
      d += static_cast<uint64_t>(v * v);
    }
    error += p.count * d;
  }
  return error;
}

// Each pass assigns every point to its nearest entry and moves the entries to the means of what
// they got. A pass is kept when it lowers the total error, so the result is never worse than the
// entries passed in.
inline std::vector<uint32_t> model_kmeans(const std::vector<ModelPoint>& points,
                                          std::vector<uint32_t> entries) {
  uint64_t error = model_error(points, entries);
  for (int pass = 0; pass < 8; ++pass) {
    std::vector<std::array<uint64_t, 3>> sums(entries.size());
    std::vector<uint64_t> pixels(entries.size());
    const ActivePalette palette = model_palette(entries);
    for (const ModelPoint& p : points) {
      const uint8_t k = model_nearest(palette, p.key);
      pixels[k] += p.count;
      for (int c = 0; c < 3; ++c) {
        sums[k][size_t(c)] += p.count * static_cast<uint64_t>(model_channel(p.key, c));
      }
    }
    std::vector<uint32_t> moved = entries;
    for (size_t k = 0; k < entries.size(); ++k) {
      // An entry that drew no points keeps its colour, which also avoids dividing by zero.
      if (pixels[k] != 0) moved[k] = model_mean(sums[k], pixels[k]);
    }
    if (moved == entries) break;
    const uint64_t moved_error = model_error(points, moved);
    // Returns the entries from before this pass, since moved has not been stored yet.
    if (moved_error >= error) break;
    entries = moved;
    error = moved_error;
  }
  return entries;
}

inline std::vector<uint32_t> model_build_palette(const std::vector<uint32_t>& pixels,
                                                 int colors) {
  std::vector<ModelPoint> points = model_points(pixels);
  std::vector<uint32_t> entries;
  // With no more points than colours the points are the palette; pixels that are all transparent
  // give an empty one.
  if (static_cast<int>(points.size()) <= colors) {
    for (const ModelPoint& p : points) entries.push_back(p.key);
  } else {
    entries = model_kmeans(points, model_median_cut(points, colors));
  }
  const auto luma = [](uint32_t k) {
    return 299 * model_channel(k, 0) + 587 * model_channel(k, 1) + 114 * model_channel(k, 2);
  };
  // Equal entries have equal luma and equal keys, so they end up side by side, which std::unique
  // needs to drop them.
  std::sort(entries.begin(), entries.end(), [&](uint32_t a, uint32_t b) {
    return luma(a) != luma(b) ? luma(a) < luma(b) : a < b;
  });
  entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
  return entries;
}

}  // namespace kvo::test
