#pragma once

// What the AVX2 twins do to pixels in the same way, eight 0xAARRGGBB
// pixels a vector. Only files compiled for the twins include it; each
// function carries the twins' target attribute like the twins themselves.
#include "frame/cpu_features.h"

#if KVO_HAVE_AVX2_KERNELS

#include <immintrin.h>

#include "frame/pixel_channels.h"

namespace kvo {

KVO_TARGET_AVX2 inline __m256i alpha_mask_avx2() {
  return _mm256_set1_epi32(static_cast<int>(kAlphaMask));
}

// The alpha byte of each pixel, the colour bits cleared.
KVO_TARGET_AVX2 inline __m256i alpha_of_avx2(__m256i pixels) {
  return _mm256_and_si256(pixels, alpha_mask_avx2());
}

// All ones in the lanes of the transparent pixels (alpha 0), zero elsewhere.
KVO_TARGET_AVX2 inline __m256i transparent_lanes_avx2(__m256i pixels) {
  return _mm256_cmpeq_epi32(alpha_of_avx2(pixels), _mm256_setzero_si256());
}

// `result` in the lanes of visible pixels; a transparent pixel stays as it
// was, all 32 bits, as every reducer leaves it.
KVO_TARGET_AVX2 inline __m256i keep_transparent_avx2(__m256i result,
                                                     __m256i pixels) {
  return _mm256_blendv_epi8(result, pixels, transparent_lanes_avx2(pixels));
}

// The compare of a ByteLadder's rung: all ones in each byte lane whose value
// has reached the rung's threshold for that lane (v >= t exactly when
// max(v, t) = v, unsigned), zero elsewhere.
KVO_TARGET_AVX2 inline __m256i rung_reached_avx2(__m256i values,
                                                 __m256i thresholds) {
  return _mm256_cmpeq_epi8(_mm256_max_epu8(values, thresholds), values);
}

// The low byte of each of eight 32-bit lanes, as eight bytes.
KVO_TARGET_AVX2 inline __m128i low_bytes_of_eight_avx2(__m256i lanes) {
  const __m256i low_bytes = _mm256_setr_epi8(
      0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 4, 8, 12,
      -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m256i packed = _mm256_shuffle_epi8(lanes, low_bytes);
  return _mm_unpacklo_epi32(_mm256_castsi256_si128(packed),
                            _mm256_extracti128_si256(packed, 1));
}

}  // namespace kvo

#endif
