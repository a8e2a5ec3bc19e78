#pragma once

#include <cstdint>

#include "frame/cpu_features.h"
#include "frame/slice_timer.h"

namespace kvo {

// Each visible pixel of the run becomes its alpha byte ORed with `color`
// (bits set in the top byte of `color` reach the alpha byte too).
void fill_color_row_scalar(uint32_t* pixels, int32_t count, uint32_t color);
#if KVO_HAVE_AVX2_KERNELS
void fill_color_row_avx2(uint32_t* pixels, int32_t count, uint32_t color);
#endif
#if KVO_HAVE_NEON_KERNELS
void fill_color_row_neon(uint32_t* pixels, int32_t count, uint32_t color);
#endif

// kvoDrawRGB with its clock passed in.
int32_t fill_color(uint32_t* pixels, int32_t width, int32_t height,
                   uint32_t color, int32_t start, TickSource ticks);

}  // namespace kvo
