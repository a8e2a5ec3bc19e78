#include "palette/palette_threshold.h"

#include "frame/vector_idioms_avx2.h"
#include "palette/candidate_cells_avx2.h"

#if KVO_HAVE_AVX2_KERNELS

#include <immintrin.h>

namespace kvo {

// Eight pixels a vector: the saturating byte add and subtract are the
// reference's held sums, and the alpha bytes of up and down are 0, so
// clearing alpha afterwards leaves the colour key.
KVO_TARGET_AVX2 void threshold_pass_avx2(const uint32_t* pixels,
                                         ThresholdSteps steps, uint32_t* keys,
                                         int32_t count) {
  const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
  int32_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i pixel =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + i));
    const __m256i up =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(steps.up + i));
    const __m256i down =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(steps.down + i));
    const __m256i key = _mm256_and_si256(
        _mm256_subs_epu8(_mm256_adds_epu8(pixel, up), down), colour);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(keys + i), key);
  }
  for (; i < count; ++i) {
    keys[i] = stepped_key(pixels[i], steps.up[i], steps.down[i]);
  }
}

namespace {

// Eight pixels take the entries of `index`: the colours are gathered, and
// transparent pixels and their index bytes stay.
KVO_TARGET_AVX2 void write_entries(uint32_t* pixels, uint8_t* indices,
                                   __m256i index,
                                   const ThresholdTarget& target) {
  const __m256i pixel =
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels));
  const __m256i alpha = alpha_of_avx2(pixel);
  const __m256i transparent = transparent_lanes_avx2(pixel);
  const __m256i colour = _mm256_i32gather_epi32(
      reinterpret_cast<const int*>(target.colors.data()), index, 4);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(pixels),
                      _mm256_blendv_epi8(_mm256_or_si256(alpha, colour), pixel,
                                         transparent));
  if (indices == nullptr) return;
  const __m128i new_bytes = low_bytes_of_eight_avx2(index);
  const __m128i keep = low_bytes_of_eight_avx2(transparent);
  const __m128i old_bytes =
      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(indices));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(indices),
                   _mm_blendv_epi8(new_bytes, old_bytes, keep));
}

}  // namespace

// The nearest entries of every key of the stretch, through the loop the
// palette mapping shares, then written eight pixels a vector, the last few
// one by one. Transparent pixels are looked up too, harmlessly: their keys
// are colours like any other, and only visible pixels take the answer.
KVO_TARGET_AVX2 void resolve_threshold_keys_avx2(uint32_t* pixels,
                                                 uint8_t* indices,
                                                 const uint32_t* keys,
                                                 int32_t count,
                                                 ThresholdTarget& target) {
  alignas(32) uint8_t answers[kThresholdStretch];
  nearest_of_keys_avx2(keys, answers, count, *target.cells);
  const int32_t whole = count & ~7;
  for (int32_t i = 0; i < whole; i += 8) {
    write_entries(pixels + i, indices == nullptr ? nullptr : indices + i,
                  _mm256_cvtepu8_epi32(_mm_loadl_epi64(
                      reinterpret_cast<const __m128i*>(answers + i))),
                  target);
  }
  for (int32_t i = whole; i < count; ++i) {
    write_entry(pixels[i], indices == nullptr ? nullptr : indices + i,
                answers[i], target);
  }
}

const PaletteThresholdKernels kPaletteThresholdAvx2 = {
    &threshold_pass_avx2, &resolve_threshold_keys_avx2};

}  // namespace kvo

#endif
