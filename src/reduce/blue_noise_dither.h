#pragma once

#include <cstdint>

#include "frame/slice_timer.h"
#include "reduce/threshold_level.h"

namespace kvo {

// Dithers the visible pixels of a run of one picture row against one row of
// the noise texture: pixel i reads texel (first_texel + i) mod texture_width,
// and each channel takes its noise from the same channel of that texel.
void blue_noise_dither_row_scalar(uint32_t* pixels, int32_t count,
                                  const uint32_t* texture_row,
                                  int32_t texture_width, int32_t first_texel,
                                  const ThresholdTables& tables);

// kvoBNoiseDither with its clock passed in.
int32_t blue_noise_dither(uint32_t* pixels, int32_t width, int32_t height,
                          const uint32_t* noise, int32_t noise_width,
                          int32_t noise_height, uint32_t levels, int32_t start,
                          TickSource ticks);

}  // namespace kvo
