#pragma once

#include <cstdint>

#include "frame/slice_timer.h"
#include "frame/working_memory.h"
#include "reduce/threshold_level.h"
#include "reduce/tiled_threshold.h"

namespace kvo {

// The blue-noise dither as a tiled threshold dither: each channel's key is
// the same channel's byte of the texel, and it chooses the upper level
// exactly when the noise value is below the upper_count of ThresholdLevel.
// Null when the allocation fails.
WorkingRecord<TiledThresholds> blue_noise_thresholds(
    uint32_t levels, const WorkingMemory& memory);

// kvoBNoiseDither with its clock and working memory passed in.
int32_t blue_noise_dither(uint32_t* pixels, int32_t width, int32_t height,
                          const uint32_t* noise, int32_t noise_width,
                          int32_t noise_height, uint32_t levels, int32_t start,
                          TickSource ticks, const WorkingMemory& memory);

}  // namespace kvo
