#pragma once

#include <cstdint>

#include "frame/working_memory.h"

namespace kvo {

// One colour of a picture's histogram: its key 0xRRGGBB and how many pixels
// it stands for.
struct ColorPoint {
  uint32_t key;
  uint32_t count;
};

// The visible pixels' colours, at most kMostExactColors of them exactly;
// a picture of more distinct colours is held as the occupied cells of a grid
// of 64 x 64 x 64 (the top six bits of each channel), each cell's point
// being the rounded mean of the pixels that fell in it. Either way the keys
// are distinct and the counts add up to the visible pixels.
struct ColorPoints {
  WorkingTable<ColorPoint> points;
  int32_t count = 0;
  bool binned = false;
};

inline constexpr int32_t kMostExactColors = 1 << 16;
inline constexpr int kCellBits = 6;
inline constexpr int32_t kCellCount = 1 << (3 * kCellBits);

// One pass over `pixel_count` ARGB pixels, skipping those of alpha 0. The
// working tables (at most 1 MiB of slots, 8 MiB of cells and 2 MiB of
// points) come from `memory`; false when one cannot be had.
bool gather_color_points(const uint32_t* pixels, int32_t pixel_count,
                         const WorkingMemory& memory, ColorPoints& result);

}  // namespace kvo
