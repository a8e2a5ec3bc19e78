#include "utility/alpha_class.h"

#if KVO_HAVE_AVX2_KERNELS

#include <immintrin.h>

namespace kvo {

// Adding 1 to the alpha byte turns 255 into 0 and 0 into 1, so the run has
// no partly transparent pixel exactly when bits 25-31 of every sum are
// clear. A fully transparent pixel is one below 0x01000000, so the run's
// smallest value tells whether it holds one.
KVO_TARGET_AVX2 int32_t alpha_class_row_avx2(const uint32_t* pixels,
                                             int32_t count) {
  const __m256i one_alpha = _mm256_set1_epi32(0x01000000);
  const __m256i partial_bits = _mm256_set1_epi32(static_cast<int>(0xFE000000u));
  __m256i smallest = _mm256_set1_epi32(-1);
  int32_t i = 0;
  // Blocks of 32 pixels between tests keep the test off the critical path.
  for (; i + 32 <= count; i += 32) {
    const auto* block = reinterpret_cast<const __m256i*>(pixels + i);
    const __m256i a = _mm256_loadu_si256(block);
    const __m256i b = _mm256_loadu_si256(block + 1);
    const __m256i c = _mm256_loadu_si256(block + 2);
    const __m256i d = _mm256_loadu_si256(block + 3);
    const __m256i sums =
        _mm256_or_si256(_mm256_or_si256(_mm256_add_epi32(a, one_alpha),
                                        _mm256_add_epi32(b, one_alpha)),
                        _mm256_or_si256(_mm256_add_epi32(c, one_alpha),
                                        _mm256_add_epi32(d, one_alpha)));
    if (!_mm256_testz_si256(sums, partial_bits)) return kPartlyTransparent;
    smallest = _mm256_min_epu32(
        smallest,
        _mm256_min_epu32(_mm256_min_epu32(a, b), _mm256_min_epu32(c, d)));
  }
  for (; i + 8 <= count; i += 8) {
    const __m256i a =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + i));
    if (!_mm256_testz_si256(_mm256_add_epi32(a, one_alpha), partial_bits)) {
      return kPartlyTransparent;
    }
    smallest = _mm256_min_epu32(smallest, a);
  }
  const int32_t tail = alpha_class_row_scalar(pixels + i, count - i);
  if (tail != kAllOpaque) return tail;
  const __m256i below_one_alpha = _mm256_set1_epi32(0x00FFFFFF);
  const __m256i transparent =
      _mm256_cmpeq_epi32(_mm256_min_epu32(smallest, below_one_alpha), smallest);
  return _mm256_testz_si256(transparent, transparent) ? kAllOpaque
                                                      : kOpaqueAndTransparent;
}

}  // namespace kvo

#endif
