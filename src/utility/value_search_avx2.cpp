/*
 * Searches a run of pixels for the first value in a range, 32 at a time, then 8 at a time, and
 * hands the rest to the scalar search. Each step returns at its first hit, so the answer is the
 * lowest matching index, or count when nothing matches.
 */
#include "utility/value_search.h"

#if KVO_HAVE_AVX2_KERNELS

#include <immintrin.h>

#include <bit>

namespace kvo {

namespace {

// Lanes whose value lies in [low, low + span]: with the unsigned offset
// value - low, a value below low wraps above the span.
KVO_TARGET_AVX2 __m256i in_range(__m256i pixels, __m256i low, __m256i span) {
  const __m256i offset = _mm256_sub_epi32(pixels, low);
  // An unsigned offset <= span, written as min(offset, span) == offset because AVX2 compares only
  // signed integers. For [10, 20] the span is 10, and value 9 wraps to 2^32 - 1 and fails.
  return _mm256_cmpeq_epi32(_mm256_min_epu32(offset, span), offset);
}

// Needs at least one matching lane: with no bit set, countr_zero would give 32.
KVO_TARGET_AVX2 int32_t first_lane(__m256i matches) {
  const auto bits =
      static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(matches)));
  return std::countr_zero(bits);
}

}  // namespace

KVO_TARGET_AVX2 int32_t find_in_range_row_avx2(const uint32_t* pixels,
                                               int32_t count, uint32_t low,
                                               uint32_t high) {
  const __m256i low_vector = _mm256_set1_epi32(static_cast<int>(low));
  const __m256i span = _mm256_set1_epi32(static_cast<int>(high - low));
  int32_t i = 0;
  // Blocks of 32 pixels are tested at once; a hit is then found by lanes.
  for (; i + 32 <= count; i += 32) {
    const auto* block = reinterpret_cast<const __m256i*>(pixels + i);
    const __m256i a = in_range(_mm256_loadu_si256(block), low_vector, span);
    const __m256i b = in_range(_mm256_loadu_si256(block + 1), low_vector, span);
    const __m256i c = in_range(_mm256_loadu_si256(block + 2), low_vector, span);
    const __m256i d = in_range(_mm256_loadu_si256(block + 3), low_vector, span);
    const __m256i any =
        _mm256_or_si256(_mm256_or_si256(a, b), _mm256_or_si256(c, d));
    if (_mm256_testz_si256(any, any)) continue;
    // Tested in memory order so that the lowest index wins; d needs no test, being the only one
    // left.
    if (!_mm256_testz_si256(a, a)) return i + first_lane(a);
    if (!_mm256_testz_si256(b, b)) return i + 8 + first_lane(b);
    if (!_mm256_testz_si256(c, c)) return i + 16 + first_lane(c);
    return i + 24 + first_lane(d);
  }
  for (; i + 8 <= count; i += 8) {
    const __m256i a = in_range(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + i)),
        low_vector, span);
    if (!_mm256_testz_si256(a, a)) return i + first_lane(a);
  }
  // The scalar index counts from i; without a match the sum is count.
  return i + find_in_range_row_scalar(pixels + i, count - i, low, high);
}

}  // namespace kvo

#endif
