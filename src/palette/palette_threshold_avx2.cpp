#include "palette/palette_threshold.h"

#if KVO_HAVE_AVX2_KERNELS

#include <immintrin.h>

namespace kvo {

// Eight pixels a vector: the saturating byte add and subtract are the
// reference's held sums, and the alpha bytes of up and down are 0, so
// clearing alpha afterwards leaves the colour key.
KVO_TARGET_AVX2 void threshold_pass_avx2(const uint32_t* pixels,
                                         ThresholdStretch& stretch,
                                         int32_t count) {
  const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
  int32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const auto k = static_cast<unsigned>(i);
    const __m256i pixel =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + i));
    const __m256i up =
        _mm256_load_si256(reinterpret_cast<const __m256i*>(&stretch.up[k]));
    const __m256i down =
        _mm256_load_si256(reinterpret_cast<const __m256i*>(&stretch.down[k]));
    const __m256i key = _mm256_and_si256(
        _mm256_subs_epu8(_mm256_adds_epu8(pixel, up), down), colour);
    _mm256_store_si256(reinterpret_cast<__m256i*>(&stretch.keys[k]), key);
  }
  for (; i < count; ++i) {
    const auto k = static_cast<unsigned>(i);
    stretch.keys[k] = stepped_key(pixels[i], stretch.up[k], stretch.down[k]);
  }
}

KVO_TARGET_AVX2 void resolve_threshold_keys_avx2(uint32_t* pixels,
                                                 uint8_t* indices,
                                                 const uint32_t* keys,
                                                 int32_t count,
                                                 ThresholdTarget& target) {
  resolve_threshold_keys<nearest_palette_index_avx2>(pixels, indices, keys,
                                                     count, target);
}

const PaletteThresholdKernels kPaletteThresholdAvx2 = {
    &threshold_pass_avx2, &resolve_threshold_keys_avx2,
    &nearest_palette_index_avx2};

}  // namespace kvo

#endif
