#include "palette/noise_steps.h"

#if KVO_HAVE_AVX2_KERNELS

#include <immintrin.h>

namespace kvo {
namespace {

// mix_bits in each lane: the multiplies wrap as the scalar ones do.
KVO_TARGET_AVX2 __m256i mixed(__m256i x) {
  x = _mm256_xor_si256(x, _mm256_srli_epi32(x, 16));
  x = _mm256_mullo_epi32(x, _mm256_set1_epi32(0x7FEB352D));
  x = _mm256_xor_si256(x, _mm256_srli_epi32(x, 15));
  x = _mm256_mullo_epi32(x, _mm256_set1_epi32(static_cast<int>(0x846CA68Bu)));
  return _mm256_xor_si256(x, _mm256_srli_epi32(x, 16));
}

// Each 16-bit lane's byte b (0 .. 255) to its offset's size: spread (2b -
// 255) / 512 exactly, rounded half away from zero, is the size
// (spread |2b - 255| + 256) >> 9, whose product is at most 255 x 255 and
// the sum below 65536 (so unsigned 16-bit arithmetic holds them); the offset
// rises where b > 127 and falls elsewhere.
KVO_TARGET_AVX2 __m256i offset_sizes(__m256i bytes, __m256i spread) {
  const __m256i away = _mm256_abs_epi16(
      _mm256_sub_epi16(_mm256_slli_epi16(bytes, 1), _mm256_set1_epi16(255)));
  return _mm256_srli_epi16(
      _mm256_add_epi16(_mm256_mullo_epi16(away, spread),
                       _mm256_set1_epi16(256)),
      9);
}

}  // namespace

KVO_TARGET_AVX2 void hash_noise_avx2(uint32_t seed, uint32_t first,
                                     int32_t count, uint32_t* noise) {
  const __m256i base = _mm256_add_epi32(
      _mm256_set1_epi32(static_cast<int>(first + mix_bits(seed))),
      _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  int32_t k = 0;
  for (; k + 8 <= count; k += 8) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(noise + k),
                        mixed(_mm256_add_epi32(base, _mm256_set1_epi32(k))));
  }
  hash_noise_scalar(seed, first + static_cast<uint32_t>(k), count - k,
                    noise + k);
}

// The table's offsets worked out afresh from its spread (byte_offset's
// rule, docs/rules.md), eight words a vector, sixteen bytes a half.
KVO_TARGET_AVX2 void noise_steps_avx2(const uint32_t* noise, int32_t count,
                                      const ByteOffsetTable& table,
                                      uint32_t* up, uint32_t* down) {
  const __m256i spread = _mm256_set1_epi16(static_cast<int16_t>(table.spread));
  const __m256i zero = _mm256_setzero_si256();
  const __m256i rising_from = _mm256_set1_epi16(127);
  const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
  int32_t k = 0;
  for (; k + 8 <= count; k += 8) {
    const __m256i words =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(noise + k));
    const __m256i low = _mm256_unpacklo_epi8(words, zero);
    const __m256i high = _mm256_unpackhi_epi8(words, zero);
    const __m256i low_size = offset_sizes(low, spread);
    const __m256i high_size = offset_sizes(high, spread);
    const __m256i low_rises = _mm256_cmpgt_epi16(low, rising_from);
    const __m256i high_rises = _mm256_cmpgt_epi16(high, rising_from);
    const __m256i rises = _mm256_packus_epi16(
        _mm256_and_si256(low_size, low_rises),
        _mm256_and_si256(high_size, high_rises));
    const __m256i falls = _mm256_packus_epi16(
        _mm256_andnot_si256(low_rises, low_size),
        _mm256_andnot_si256(high_rises, high_size));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(up + k),
                        _mm256_and_si256(rises, colour));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(down + k),
                        _mm256_and_si256(falls, colour));
  }
  noise_steps_scalar(noise + k, count - k, table, up + k, down + k);
}

const NoiseStepKernels kNoiseStepsAvx2 = {&hash_noise_avx2, &noise_steps_avx2};

}  // namespace kvo

#endif
