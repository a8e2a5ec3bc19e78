#pragma once

#include <cstdint>

#include "frame/working_memory.h"
#include "palette/color_points.h"

namespace kvo {

// Median cut over `count` (at least 1) points: the box of points with the
// largest squared error is cut in two at the weighted median of its
// widest-spread channel until there are `colors` (1 to 256) boxes or no box
// holds two points. Writes each box's pixel-weighted mean key to `entries`,
// in the order the boxes stand (a cut box keeps its place with its lower
// part, the upper part goes last), and returns the number of boxes; 0 when
// its table of boxes (16 KiB) cannot be allocated. Reorders the points.
int32_t cut_into_boxes(ColorPoint* points, int32_t count, int32_t colors,
                       const WorkingMemory& memory, uint32_t* entries);

// A point's channel: 0 red, 1 green, 2 blue.
inline uint32_t channel_of(uint32_t key, int channel) {
  return key >> (16 - 8 * channel) & 0xFF;
}

}  // namespace kvo
