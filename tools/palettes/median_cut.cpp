/*
 * Reduces a colour histogram to a small palette. color_histogram groups equal keys, and median_cut
 * then treats the list as one box and keeps splitting it. Boxes are index ranges into one shared
 * vector, which median_split reorders only inside the box being split, so the other boxes' ranges
 * and sums stay valid. Each half is measured afresh after the sort, and the means are taken once
 * the splitting ends.
 */
#include "palettes/median_cut.h"

#include <algorithm>
#include <array>
#include <cassert>

namespace kvodither {
namespace {

uint32_t channel_of(uint32_t key, int channel) {
  return key >> (16 - 8 * channel) & 0xFF;
}

// A run [begin, end) of the histogram and the sums its choice and split
// need; sums of squares stay below 2^63 for any picture within the limit.
struct Box {
  size_t begin = 0;
  size_t end = 0;
  uint64_t pixels = 0;
  std::array<uint64_t, 3> sum{};
  double error = 0;
  int widest = 0;

  bool splittable() const { return end - begin >= 2; }
};

// The range must hold at least one pixel, since the error here and the mean later divide by the
// pixel count.
Box measure(const std::vector<ColorCount>& histogram, size_t begin,
            size_t end) {
  Box box;
  box.begin = begin;
  box.end = end;
  std::array<uint64_t, 3> squares{};
  for (size_t i = begin; i < end; ++i) {
    const uint64_t count = histogram[i].count;
    box.pixels += count;
    for (int c = 0; c < 3; ++c) {
      const uint64_t value = channel_of(histogram[i].key, c);
      box.sum[size_t(c)] += value * count;
      squares[size_t(c)] += value * value * count;
    }
  }
  double widest_error = -1;
  for (int c = 0; c < 3; ++c) {
    const double sum = static_cast<double>(box.sum[size_t(c)]);
    // Sum of squares minus squared sum over count is count times variance: one pixel each at 0 and
    // 10 gives 100 - 100 / 2 = 50.
    const double error = static_cast<double>(squares[size_t(c)]) -
                         sum * sum / static_cast<double>(box.pixels);
    box.error += error;
    if (error > widest_error) {
      widest_error = error;
      box.widest = c;
    }
  }
  return box;
}

uint32_t mean_color(const Box& box) {
  uint32_t key = 0;
  for (int c = 0; c < 3; ++c) {
    // Adding half the divisor rounds to nearest: sum 5 over 2 pixels gives 6 / 2 = 3.
    const uint64_t mean = (box.sum[size_t(c)] + box.pixels / 2) / box.pixels;
    key |= static_cast<uint32_t>(mean) << (16 - 8 * c);
  }
  return key;
}

// Sorts the box's colours along its widest channel and cuts where the
// pixels before the cut first reach half of the box's pixels, keeping at
// least one colour on each side.
size_t median_split(std::vector<ColorCount>& histogram, const Box& box) {
  const auto first = histogram.begin() + static_cast<std::ptrdiff_t>(box.begin);
  const auto last = histogram.begin() + static_cast<std::ptrdiff_t>(box.end);
  const int channel = box.widest;
  std::sort(first, last, [channel](const ColorCount& a, const ColorCount& b) {
    const uint32_t va = channel_of(a.key, channel);
    const uint32_t vb = channel_of(b.key, channel);
    // Equal channel values fall back to the key, because std::sort leaves ties in no fixed order
    // and the cut could then differ.
    return va != vb ? va < vb : a.key < b.key;
  });
  uint64_t before = 0;
  size_t cut = box.begin;
  // Stopping at the last colour keeps the right side filled: counts 1, 1, 5 put two colours left
  // and one right, though the left holds only 2 of 7 pixels.
  while (cut < box.end - 1) {
    before += histogram[cut].count;
    ++cut;
    if (2 * before >= box.pixels) break;
  }
  return cut;
}

uint32_t luminance(uint32_t key) {
  return 299 * channel_of(key, 0) + 587 * channel_of(key, 1) +
         114 * channel_of(key, 2);
}

}  // namespace

std::vector<ColorCount> color_histogram(std::span<const uint32_t> keys) {
  std::vector<uint32_t> sorted(keys.begin(), keys.end());
  std::sort(sorted.begin(), sorted.end());
  std::vector<ColorCount> histogram;
  for (uint32_t key : sorted) {
    if (!histogram.empty() && histogram.back().key == key) {
      ++histogram.back().count;
    } else {
      histogram.push_back({key, 1});
    }
  }
  return histogram;
}

std::vector<uint32_t> median_cut(std::vector<ColorCount> histogram,
                                 int colors) {
  assert(colors >= 1 && colors <= 256);
  std::vector<uint32_t> palette;
  if (histogram.empty()) return palette;
  std::vector<Box> boxes{measure(histogram, 0, histogram.size())};
  while (boxes.size() < static_cast<size_t>(colors)) {
    auto worst = boxes.end();
    for (auto box = boxes.begin(); box != boxes.end(); ++box) {
      if (box->splittable() &&
          (worst == boxes.end() || box->error > worst->error)) {
        worst = box;
      }
    }
    if (worst == boxes.end()) break;
    // A copy, because the assignment to *worst overwrites the box while whole.end is still needed,
    // and push_back may move the boxes.
    const Box whole = *worst;
    const size_t cut = median_split(histogram, whole);
    *worst = measure(histogram, whole.begin, cut);
    boxes.push_back(measure(histogram, cut, whole.end));
  }
  for (const Box& box : boxes) palette.push_back(mean_color(box));
  std::sort(palette.begin(), palette.end(), [](uint32_t a, uint32_t b) {
    return luminance(a) != luminance(b) ? luminance(a) < luminance(b) : a < b;
  });
  return palette;
}

}  // namespace kvodither
