#pragma once

#include <cstdint>

#include "frame/cpu_features.h"

namespace kvo {

// One destination row of the enlargement: each of the `count` source pixels
// written `factor` times in a row (factor >= 1).
void enlarge_row_scalar(const uint32_t* source, int32_t count, int32_t factor,
                        uint32_t* destination);
#if KVO_HAVE_AVX2_KERNELS
void enlarge_row_avx2(const uint32_t* source, int32_t count, int32_t factor,
                      uint32_t* destination);
#endif
#if KVO_HAVE_NEON_KERNELS
void enlarge_row_neon(const uint32_t* source, int32_t count, int32_t factor,
                      uint32_t* destination);
#endif

}  // namespace kvo
