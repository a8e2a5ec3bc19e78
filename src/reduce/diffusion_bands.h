#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/argument_checks.h"
#include "frame/cpu_features.h"
#include "frame/slice_walk.h"
#include "reduce/diffusion_band_shape.h"
#include "reduce/error_diffusion.h"

namespace kvo {

// Error diffusion with several rows in flight. Row y + 1 runs a fixed lag of
// columns behind row y, far enough that every share it takes from row y has
// arrived before its own pixels hand any on, in the order a row-by-row pass
// gives them: so the serial chains of the rows of a band overlap, and the
// picture comes out the same to the bit.
//
// A band keeps its pixels as they were (a working table from the call)
// while it writes the picture. When the walk stops after a row inside the
// band, the band's pixels are put back and the finished rows redone row by
// row: the picture is then exactly as a row-by-row pass leaves it.

// Rows of a picture wider than this go through the row kernels: a band's
// working rows would cost some 32 times the row.
inline constexpr int32_t kWidestBandedRow = int32_t{1} << 20;

#if KVO_HAVE_AVX2_KERNELS
// True when the plan's kernel and levels suit the bands: one of the four
// kernels of the level exports, each channel with 1 to 15 steps or 255.
bool band_fits_avx2(const DiffusionPlan& plan, int32_t width);

// Works the rows of one band from first_row on, calling row_end() after each
// one it finishes, in row order, and returns once that asks to stop or the
// band is done. `scratch` holds band_scratch_pixels(width) pixels.
KVO_TARGET_AVX2 void diffuse_band_avx2(uint32_t* pixels,
                                       const PictureSize& size,
                                       int32_t first_row,
                                       const DiffusionPlan& plan,
                                       uint32_t* scratch, RowEnd row_end);
#endif

}  // namespace kvo
