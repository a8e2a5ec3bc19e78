#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "frame/argument_checks.h"
#include "frame/cpu_features.h"
#include "frame/level_table.h"
#include "frame/slice_timer.h"
#include "frame/working_memory.h"
#include "reduce/diffusion_kernels.h"
#include "reduce/diffusion_share_table.h"
#include "reduce/diffusion_value_shares.h"

namespace kvo {

// Error diffusion keeps no error rows: each share is added to the
// neighbour's channel in the picture at once and clamped to 0..255 there,
// so whatever the clamp cuts off is lost, and the picture alone carries the
// error from pixel to pixel, row to row and call to call.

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

// Everything one call prepares before its walk. At some 32 KiB it lives in
// working memory, not on the stack.
struct DiffusionPlan {
  const DiffusionKernel* kernel;
  LevelTables tables;
  std::array<PlannedNeighbour, kMaxDiffusionNeighbours> neighbours;
  int neighbour_count;
  DiffusionValueShares value_shares;  // the same rules by channel value
};

// The plan of a call over pictures `width` pixels wide; null when its
// allocation fails.
WorkingRecord<DiffusionPlan> prepare_diffusion_plan(
    const DiffusionKernel& kernel, uint32_t levels, int32_t width,
    const WorkingMemory& memory);

// Quantises the visible pixels of one row from first_column to its end and
// hands each pixel's error on to the pixels after it; `pixels` is the whole
// picture. The scalar kernel is the reference; the AVX2 twin gives the same
// picture to the bit.
void diffuse_row_scalar(uint32_t* pixels, const PictureSize& size,
                        int32_t row, int32_t first_column,
                        const DiffusionPlan& plan);
#if KVO_HAVE_AVX2_KERNELS
KVO_TARGET_AVX2 void diffuse_row_avx2(uint32_t* pixels, const PictureSize& size,
                                      int32_t row, int32_t first_column,
                                      const DiffusionPlan& plan);
#endif

// The reference for the columns first_column <= x < end_column of one row
// only, for a twin that leaves the columns near the sides to it.
void diffuse_columns_scalar(uint32_t* pixels, const PictureSize& size,
                            int32_t row, int32_t first_column,
                            int32_t end_column, const DiffusionPlan& plan);

// The four diffusion exports with their kernel, clock and working memory
// passed in. A failed allocation is answered with 0 before any pixel is
// read or the clock started.
int32_t diffuse_error(uint32_t* pixels, int32_t width, int32_t height,
                      uint32_t levels, int32_t start,
                      const DiffusionKernel& kernel, TickSource ticks,
                      const WorkingMemory& memory);

}  // namespace kvo
