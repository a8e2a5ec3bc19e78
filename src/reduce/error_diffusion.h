#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "frame/argument_checks.h"
#include "frame/level_table.h"
#include "frame/slice_timer.h"
#include "reduce/diffusion_kernels.h"

namespace kvo {

// Error diffusion keeps no error rows: each share is added to the
// neighbour's channel in the picture at once and clamped to 0..255 there,
// so whatever the clamp cuts off is lost, and the picture alone carries the
// error from pixel to pixel, row to row and call to call.

// The share of one kernel weight for every channel error d from -255 to 255:
// d x weight / divisor rounded to the nearest integer, halves away from 0.
struct ShareTable {
  static constexpr int kMaxError = 255;

  std::array<int16_t, 2 * kMaxError + 1> by_error;

  int share(int d) const {
    return by_error[static_cast<unsigned>(d + kMaxError)];
  }
};

ShareTable build_share_table(int weight, int divisor);

// A kernel neighbour made ready for one picture width: its index offset, the
// columns x of the current pixel for which it lies inside the picture, and
// its shares.
struct PlannedNeighbour {
  // dy x width + dx, in pointer width: for a picture one row high and close
  // to 2^31 pixels wide, dy x width does not fit int32_t, although such a
  // neighbour is never reached.
  std::ptrdiff_t offset;
  int dy;
  int32_t first_x;  // the neighbour exists for first_x <= x < end_x
  int32_t end_x;
  ShareTable shares;
};

// Everything one call prepares before its walk.
struct DiffusionPlan {
  LevelTables tables;
  std::array<PlannedNeighbour, kMaxDiffusionNeighbours> neighbours;
  int neighbour_count;
};

DiffusionPlan build_diffusion_plan(const DiffusionKernel& kernel,
                                   uint32_t levels, int32_t width);

// Quantises the visible pixels of one row from first_column to its end and
// hands each pixel's error on to the rows below; `pixels` is the whole
// picture.
void diffuse_row_scalar(uint32_t* pixels, const PictureSize& size,
                        int32_t row, int32_t first_column,
                        const DiffusionPlan& plan);

// The four diffusion exports with their kernel and clock passed in.
int32_t diffuse_error(uint32_t* pixels, int32_t width, int32_t height,
                      uint32_t levels, int32_t start,
                      const DiffusionKernel& kernel, TickSource ticks);

}  // namespace kvo
