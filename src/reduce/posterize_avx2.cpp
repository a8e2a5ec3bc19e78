#include "reduce/posterize.h"

#if KVO_HAVE_AVX2_KERNELS

#include <immintrin.h>

#include "frame/vector_idioms_avx2.h"

namespace kvo {

namespace {

constexpr int32_t kMostExceptions = PosterizeArithmetic::kMostExceptions;

// The arithmetic's constants for one half of the bytes, spread over the
// 16-bit lanes: blue and red for the even bytes, green and alpha for the odd.
struct HalfConstants {
  __m256i index_factor;
  __m256i index_offset;
  __m256i index_mask;
  __m256i level_offset;
  __m256i level_factor;
  __m256i exception_index[kMostExceptions];
  __m256i exception_delta[kMostExceptions];
};

struct ArithmeticVectors {
  int32_t exception_count;
  HalfConstants even;
  HalfConstants odd;
};

KVO_TARGET_AVX2 __m256i lane_pair(uint16_t low, uint16_t high) {
  return _mm256_set1_epi32(static_cast<int>(uint32_t{high} << 16 | low));
}

KVO_TARGET_AVX2 HalfConstants half_constants(
    const PosterizeArithmetic& arithmetic, unsigned low, unsigned high) {
  const ChannelArithmetic& a = arithmetic.channels[low];
  const ChannelArithmetic& b = arithmetic.channels[high];
  HalfConstants half;
  half.index_factor = lane_pair(a.index_factor, b.index_factor);
  half.index_offset = lane_pair(a.index_offset, b.index_offset);
  half.index_mask = lane_pair(a.index_mask, b.index_mask);
  half.level_offset = lane_pair(a.level_offset, b.level_offset);
  half.level_factor = lane_pair(a.level_factor, b.level_factor);
  for (unsigned e = 0; e < static_cast<unsigned>(kMostExceptions); ++e) {
    const LevelException& x = arithmetic.exceptions[low][e];
    const LevelException& y = arithmetic.exceptions[high][e];
    half.exception_index[e] = lane_pair(x.index, y.index);
    half.exception_delta[e] = lane_pair(x.delta, y.delta);
  }
  return half;
}

// The nearest levels of the channel values v in the 16-bit lanes `high_bytes`
// (256 v each), in the low bytes of the lanes.
KVO_TARGET_AVX2 __m256i nearest_levels(__m256i high_bytes,
                                       const HalfConstants& c,
                                       int32_t exception_count) {
  const __m256i index = _mm256_and_si256(
      _mm256_add_epi16(_mm256_mulhi_epu16(high_bytes, c.index_factor),
                       c.index_offset),
      c.index_mask);
  __m256i level = _mm256_srli_epi16(
      _mm256_mulhi_epu16(_mm256_add_epi16(index, c.level_offset),
                         c.level_factor),
      6);
  for (int32_t e = 0; e < exception_count; ++e) {
    const __m256i at = _mm256_cmpeq_epi16(index, c.exception_index[e]);
    level = _mm256_add_epi16(level, _mm256_and_si256(at, c.exception_delta[e]));
  }
  return level;
}

// Posterises `kVectors` x 8 pixels from `pixels`; transparent pixels are
// put back whole. Several vectors go together so that the exceptions'
// constants are loaded once for all of them.
template <int kVectors>
KVO_TARGET_AVX2 void posterize_vectors(uint32_t* pixels,
                                       const ArithmeticVectors& arithmetic) {
  auto* at = reinterpret_cast<__m256i*>(pixels);
  const __m256i high_bytes = _mm256_set1_epi16(static_cast<short>(0xFF00));
  for (int j = 0; j < kVectors; ++j) {
    const __m256i pixel = _mm256_loadu_si256(at + j);
    const __m256i even = nearest_levels(_mm256_slli_epi16(pixel, 8),
                                        arithmetic.even,
                                        arithmetic.exception_count);
    const __m256i odd = nearest_levels(_mm256_and_si256(pixel, high_bytes),
                                       arithmetic.odd,
                                       arithmetic.exception_count);
    const __m256i result = _mm256_or_si256(even, _mm256_slli_epi16(odd, 8));
    _mm256_storeu_si256(at + j, keep_transparent_avx2(result, pixel));
  }
}

}  // namespace

// Each channel's NearestLevel as its arithmetic, 32 pixels at a time, then
// 8, with the scalar kernel for the last few, whatever the step counts.
KVO_TARGET_AVX2 void posterize_row_avx2(uint32_t* pixels, int32_t count,
                                        const PosterizeTables& tables) {
  const PosterizeArithmetic& given = tables.arithmetic;
  if (!given.exact) {
    posterize_row_scalar(pixels, count, tables);
    return;
  }
  ArithmeticVectors arithmetic;
  arithmetic.exception_count = given.exception_count;
  arithmetic.even = half_constants(given, 0, 2);
  arithmetic.odd = half_constants(given, 1, 3);
  int32_t i = 0;
  for (; i + 32 <= count; i += 32) posterize_vectors<4>(pixels + i, arithmetic);
  for (; i + 8 <= count; i += 8) posterize_vectors<1>(pixels + i, arithmetic);
  posterize_row_scalar(pixels + i, count - i, tables);
}

}  // namespace kvo

#endif
