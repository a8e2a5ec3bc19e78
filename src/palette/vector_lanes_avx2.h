#pragma once

// Reductions over the 16 lanes of 16 bits of an AVX2 vector, shared by the
// palette searches. Only for files compiled for processors with AVX2.

#include "frame/cpu_features.h"

#if KVO_HAVE_AVX2_KERNELS

#include <immintrin.h>

#include <cstdint>

namespace kvo {

KVO_TARGET_AVX2 inline int least_lane_value(__m256i values) {
  const __m128i half = _mm_min_epu16(_mm256_castsi256_si128(values),
                                     _mm256_extracti128_si256(values, 1));
  return _mm_cvtsi128_si32(_mm_minpos_epu16(half)) & 0xFFFF;
}

// The first lane holding the least value.
KVO_TARGET_AVX2 inline int least_lane(__m256i values) {
  const auto low = static_cast<uint32_t>(
      _mm_cvtsi128_si32(_mm_minpos_epu16(_mm256_castsi256_si128(values))));
  const auto high = static_cast<uint32_t>(
      _mm_cvtsi128_si32(_mm_minpos_epu16(_mm256_extracti128_si256(values, 1))));
  return (high & 0xFFFFu) < (low & 0xFFFFu) ? 8 + static_cast<int>(high >> 16)
                                            : static_cast<int>(low >> 16);
}

}  // namespace kvo

#endif
