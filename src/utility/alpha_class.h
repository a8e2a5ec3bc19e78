#pragma once

#include <cstdint>

#include "frame/cpu_features.h"

namespace kvo {

// The classes kvoAlphaCheck answers with.
constexpr int32_t kAllOpaque = 0;
constexpr int32_t kOpaqueAndTransparent = 1;
constexpr int32_t kPartlyTransparent = 2;

// The class of a run of pixels; stops at the first alpha from 1 to 254.
int32_t alpha_class_row_scalar(const uint32_t* pixels, int32_t count);
#if KVO_HAVE_AVX2_KERNELS
int32_t alpha_class_row_avx2(const uint32_t* pixels, int32_t count);
#endif
#if KVO_HAVE_NEON_KERNELS
int32_t alpha_class_row_neon(const uint32_t* pixels, int32_t count);
#endif

}  // namespace kvo
