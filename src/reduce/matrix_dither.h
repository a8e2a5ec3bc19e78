#pragma once

#include <array>
#include <cstdint>

#include "frame/level_table.h"
#include "frame/slice_timer.h"

namespace kvo {

// The ordered-dither decision of one channel for one channel value: the upper
// level when the matrix value lies below the threshold.
struct MatrixChoice {
  int64_t threshold;
  uint8_t lower_value;
  uint8_t upper_value;
};

// The decisions of one channel for all 256 channel values, built per call.
struct MatrixThresholds {
  std::array<MatrixChoice, 256> choices;
};

struct MatrixThresholdTables {
  MatrixThresholds red;
  MatrixThresholds green;
  MatrixThresholds blue;
};

// For a matrix of `cells` cells (1 to 2^31 - 1) and a channel of n steps,
// with the scale M = n * cells + 1: threshold = (v * M) / 256 - lower * cells,
// lower being the index of the level below v. It runs from about 0 just
// above a level to at most `cells` just below the next, so a matrix holding
// 0 to cells - 1 sends a share of its cells up that grows with v.
MatrixThresholds build_matrix_thresholds(const LevelTable& table,
                                         int64_t cells);

inline uint8_t matrix_level(const MatrixThresholds& thresholds, int v,
                            int32_t matrix_value) {
  const MatrixChoice& choice = thresholds.choices[static_cast<unsigned>(v)];
  return matrix_value < choice.threshold ? choice.upper_value
                                         : choice.lower_value;
}

// Dithers the visible pixels of a run of one picture row against one matrix
// row: pixel i reads cell (first_cell + i) mod matrix_width, one value for
// all three channels.
void matrix_dither_row_scalar(uint32_t* pixels, int32_t count,
                              const int32_t* matrix_row, int32_t matrix_width,
                              int32_t first_cell,
                              const MatrixThresholdTables& tables);

// kvoMatrixDither with its clock passed in.
int32_t matrix_dither(uint32_t* pixels, int32_t width, int32_t height,
                      const int32_t* matrix, int32_t matrix_width,
                      int32_t matrix_height, uint32_t levels, int32_t start,
                      TickSource ticks);

}  // namespace kvo
