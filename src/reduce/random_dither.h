#pragma once

#include <cstdint>

#include "frame/slice_timer.h"
#include "reduce/random_source.h"
#include "reduce/threshold_level.h"

namespace kvo {

// What one call of the random dither derives from `levels`.
struct RandomDitherTables {
  ThresholdTables thresholds;
  // Red, green and blue have equal step counts, hence equal tables: a pixel
  // with r = g = b then takes one draw for all three channels and stays grey.
  bool same_steps;
};

RandomDitherTables build_random_dither_tables(uint32_t levels);

// Dithers the visible pixels of the run in order, drawing red, green, blue
// (one draw for a grey pixel under same_steps, none for a transparent one).
void random_dither_row_scalar(uint32_t* pixels, int32_t count,
                              const RandomDitherTables& tables,
                              RandomSource random);

// kvoRandomDither with its generator and clock passed in.
int32_t random_dither(uint32_t* pixels, int32_t width, int32_t height,
                      uint32_t levels, uint32_t seed, int32_t start,
                      RandomSource random, TickSource ticks);

}  // namespace kvo
