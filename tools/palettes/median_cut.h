#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kvodither {

// One colour of a picture's histogram: its key 0xRRGGBB and how many pixels
// hold it.
struct ColorCount {
  uint32_t key;
  uint32_t count;
};

// The distinct colours of `keys` with their counts, in increasing key order.
std::vector<ColorCount> color_histogram(std::span<const uint32_t> keys);

// A palette of at most `colors` entries (1 to 256) for the histogram by
// median cut: the box of colours with the largest squared error (pixel
// count times variance, summed over the channels) is split at the weighted
// median of its widest-spread channel until there are `colors` boxes or no
// box holds two colours; each box gives its pixel-weighted mean colour. A
// histogram of at most `colors` colours comes back whole. The palette is
// ordered from dark to light, and is the same for the same histogram.
std::vector<uint32_t> median_cut(std::vector<ColorCount> histogram, int colors);

}  // namespace kvodither
