/*
 * Fills a run eight pixels at a time, with the same result as the scalar kernel.
 */
#include "utility/color_fill.h"

#if KVO_HAVE_AVX2_KERNELS

#include <immintrin.h>

#include "frame/vector_idioms_avx2.h"

namespace kvo {

KVO_TARGET_AVX2 void fill_color_row_avx2(uint32_t* pixels, int32_t count,
                                         uint32_t color) {
  const __m256i fill = _mm256_set1_epi32(static_cast<int>(color));
  int32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    auto* at = reinterpret_cast<__m256i*>(pixels + i);
    const __m256i pixel = _mm256_loadu_si256(at);
    // Transparent lanes are stored back with their old value, since the store covers all eight.
    _mm256_storeu_si256(
        at, keep_transparent_avx2(_mm256_or_si256(alpha_of_avx2(pixel), fill),
                                  pixel));
  }
  // Of 19 pixels, 16 are done above and 3 here.
  fill_color_row_scalar(pixels + i, count - i, color);
}

}  // namespace kvo

#endif
