#pragma once

#include <cstdint>

#include "frame/level_table.h"
#include "frame/slice_timer.h"
#include "frame/working_memory.h"
#include "reduce/tiled_threshold.h"

namespace kvo {

// The ordered-dither decisions of one channel for every channel value v,
// for a matrix of `cells` cells (1 to 2^31 - 1) and a channel of n steps,
// with the scale M = n * cells + 1: the upper level where the matrix value
// lies below threshold = (v * M) / 256 - lower * cells, lower being the
// index of the level below v. The threshold runs from about 0 just above a
// level to at most `cells` just below the next (never below -cells between
// two levels), so a matrix holding 0 to cells - 1 sends a share of its
// cells up that grows with v. Thresholds below INT32_MIN, which only values
// on a level reach and where both choices are the same, are kept as
// INT32_MIN.
ChannelThresholds build_matrix_thresholds(const LevelTable& table,
                                          int64_t cells);

// The matrix dither as a tiled threshold dither: one matrix value is the key
// of all three channels. Null when the allocation fails.
WorkingRecord<TiledThresholds> matrix_thresholds(uint32_t levels,
                                                 int64_t cells,
                                                 const WorkingMemory& memory);

// kvoMatrixDither with its clock and working memory passed in.
int32_t matrix_dither(uint32_t* pixels, int32_t width, int32_t height,
                      const int32_t* matrix, int32_t matrix_width,
                      int32_t matrix_height, uint32_t levels, int32_t start,
                      TickSource ticks, const WorkingMemory& memory);

}  // namespace kvo
