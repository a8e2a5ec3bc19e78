#pragma once

#include <cstdint>

#include "frame/cpu_features.h"

namespace kvo {

// The index of the first pixel of the run whose whole 32-bit value lies in
// [low, high] (low <= high, unsigned), or `count` when none does.
int32_t find_in_range_row_scalar(const uint32_t* pixels, int32_t count,
                                 uint32_t low, uint32_t high);
#if KVO_HAVE_AVX2_KERNELS
int32_t find_in_range_row_avx2(const uint32_t* pixels, int32_t count,
                               uint32_t low, uint32_t high);
#endif
#if KVO_HAVE_NEON_KERNELS
int32_t find_in_range_row_neon(const uint32_t* pixels, int32_t count,
                               uint32_t low, uint32_t high);
#endif

}  // namespace kvo
