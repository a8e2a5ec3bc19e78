#include "reduce/posterize.h"

#if KVO_HAVE_AVX2_KERNELS

#include <immintrin.h>

#include "frame/vector_idioms_avx2.h"

namespace kvo {

namespace {

// Up to this many rungs a ladder is the faster (measured with a picture
// that stays in cache, where the arithmetic takes as long as about four and
// a half rungs; from memory both take about as long as a copy).
constexpr int32_t kMostClimbedRungs = 4;

// Room for any ladder: a call of few pixels climbs the longer ones too.
struct LadderVectors {
  int32_t rung_count;
  __m256i thresholds[ByteLadder::kMostRungs];
  __m256i deltas[ByteLadder::kMostRungs];
};

// Climbs the ladder for `kVectors` x 8 pixels from `pixels`. Every byte lane
// compares its channel value with the rung's threshold for that channel and
// adds the rung's delta where it is reached. The sum starts from the alpha
// byte, which no rung touches, and transparent pixels are put back whole.
// Several vectors climb together so that each rung is loaded once for all
// of them.
template <int kVectors>
KVO_TARGET_AVX2 void climb_vectors(uint32_t* pixels,
                                   const LadderVectors& ladder) {
  auto* at = reinterpret_cast<__m256i*>(pixels);
  __m256i pixel[kVectors];
  __m256i sum[kVectors];
  for (int j = 0; j < kVectors; ++j) {
    pixel[j] = _mm256_loadu_si256(at + j);
    sum[j] = alpha_of_avx2(pixel[j]);
  }
  for (int32_t k = 0; k < ladder.rung_count; ++k) {
    const __m256i threshold = ladder.thresholds[k];
    const __m256i delta = ladder.deltas[k];
    for (int j = 0; j < kVectors; ++j) {
      const __m256i reached = rung_reached_avx2(pixel[j], threshold);
      sum[j] = _mm256_add_epi8(sum[j], _mm256_and_si256(reached, delta));
    }
  }
  for (int j = 0; j < kVectors; ++j) {
    _mm256_storeu_si256(at + j, keep_transparent_avx2(sum[j], pixel[j]));
  }
}

// The NearestLevel functions as one ladder, climbed by 32 pixels at a time,
// then by 8, with the scalar kernel for the last few.
KVO_TARGET_AVX2 void climb_row(uint32_t* pixels, int32_t count,
                               const PosterizeTables& tables) {
  const ByteLadder& nearest = tables.nearest;
  LadderVectors ladder;
  ladder.rung_count = nearest.rung_count;
  for (int32_t k = 0; k < nearest.rung_count; ++k) {
    const LadderRung& rung = nearest.rungs[static_cast<unsigned>(k)];
    ladder.thresholds[k] = _mm256_set1_epi32(static_cast<int>(rung.threshold));
    ladder.deltas[k] = _mm256_set1_epi32(static_cast<int>(rung.delta));
  }
  int32_t i = 0;
  for (; i + 32 <= count; i += 32) climb_vectors<4>(pixels + i, ladder);
  for (; i + 8 <= count; i += 8) climb_vectors<1>(pixels + i, ladder);
  posterize_row_scalar(pixels + i, count - i, tables);
}

constexpr int32_t kMostExceptions = PosterizeArithmetic::kMostExceptions;

// The arithmetic's constants for one half of the bytes, spread over the
// 16-bit lanes: blue and red for the even bytes, green and alpha for the odd.
struct HalfConstants {
  __m256i index_factor;
  __m256i index_offset;
  __m256i index_mask;
  __m256i level_offset;
  __m256i level_factor;
};

struct ArithmeticVectors {
  HalfConstants even;
  HalfConstants odd;
  // The exceptions' levels and deltas, a byte a channel in the pixel's
  // layout (alpha's deltas 0).
  int32_t exception_count;
  __m256i exception_levels[kMostExceptions];
  __m256i exception_deltas[kMostExceptions];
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
  return half;
}

// Slot e of the channels' exceptions, one byte a channel.
KVO_TARGET_AVX2 void load_exception(const PosterizeArithmetic& arithmetic,
                                    unsigned e, __m256i& levels,
                                    __m256i& deltas) {
  uint32_t level_bytes = 0;
  uint32_t delta_bytes = 0;
  for (unsigned c = 0; c < 4; ++c) {
    const LevelException& exception = arithmetic.exceptions[c][e];
    level_bytes |= uint32_t{exception.level} << (8 * c);
    delta_bytes |= uint32_t{exception.delta} << (8 * c);
  }
  levels = _mm256_set1_epi32(static_cast<int>(level_bytes));
  deltas = _mm256_set1_epi32(static_cast<int>(delta_bytes));
}

// The rational levels of the channel values v in the 16-bit lanes
// `high_bytes` (256 v each), in the low bytes of the lanes.
KVO_TARGET_AVX2 __m256i rational_levels(__m256i high_bytes,
                                        const HalfConstants& c) {
  const __m256i index = _mm256_and_si256(
      _mm256_add_epi16(_mm256_mulhi_epu16(high_bytes, c.index_factor),
                       c.index_offset),
      c.index_mask);
  return _mm256_srli_epi16(
      _mm256_mulhi_epu16(_mm256_add_epi16(index, c.level_offset),
                         c.level_factor),
      6);
}

// Posterises `kVectors` x 8 pixels from `pixels`: the rational levels of
// all four bytes, then the exceptions, each found among the bytes by its
// level before any is applied; transparent pixels are put back whole.
// Several vectors go together so that the exceptions' constants are loaded
// once for all of them.
template <int kVectors>
KVO_TARGET_AVX2 void compute_vectors(uint32_t* pixels,
                                     const ArithmeticVectors& arithmetic) {
  auto* at = reinterpret_cast<__m256i*>(pixels);
  const __m256i high_bytes = _mm256_set1_epi16(static_cast<short>(0xFF00));
  for (int j = 0; j < kVectors; ++j) {
    const __m256i pixel = _mm256_loadu_si256(at + j);
    const __m256i even =
        rational_levels(_mm256_slli_epi16(pixel, 8), arithmetic.even);
    const __m256i odd =
        rational_levels(_mm256_and_si256(pixel, high_bytes), arithmetic.odd);
    const __m256i rational = _mm256_or_si256(even, _mm256_slli_epi16(odd, 8));
    __m256i result = rational;
    for (int32_t e = 0; e < arithmetic.exception_count; ++e) {
      const __m256i found =
          _mm256_cmpeq_epi8(rational, arithmetic.exception_levels[e]);
      result = _mm256_add_epi8(
          result, _mm256_and_si256(found, arithmetic.exception_deltas[e]));
    }
    _mm256_storeu_si256(at + j, keep_transparent_avx2(result, pixel));
  }
}

// Each channel's NearestLevel as its arithmetic, 32 pixels at a time, then
// 8, with the scalar kernel for the last few.
KVO_TARGET_AVX2 void compute_row(uint32_t* pixels, int32_t count,
                                 const PosterizeTables& tables) {
  const PosterizeArithmetic& given = tables.arithmetic;
  ArithmeticVectors arithmetic;
  arithmetic.even = half_constants(given, 0, 2);
  arithmetic.odd = half_constants(given, 1, 3);
  arithmetic.exception_count = given.exception_count;
  for (int32_t e = 0; e < given.exception_count; ++e) {
    load_exception(given, static_cast<unsigned>(e),
                   arithmetic.exception_levels[e],
                   arithmetic.exception_deltas[e]);
  }
  int32_t i = 0;
  for (; i + 32 <= count; i += 32) compute_vectors<4>(pixels + i, arithmetic);
  for (; i + 8 <= count; i += 8) compute_vectors<1>(pixels + i, arithmetic);
  posterize_row_scalar(pixels + i, count - i, tables);
}

}  // namespace

// Short ladders are climbed, every other step count computed; without the
// arithmetic (a call of few pixels) any ladder is climbed, and rows neither
// gives are left to the scalar kernel.
KVO_TARGET_AVX2 void posterize_row_avx2(uint32_t* pixels, int32_t count,
                                        const PosterizeTables& tables) {
  const ByteLadder& nearest = tables.nearest;
  const bool short_ladder =
      nearest.climbable && nearest.rung_count <= kMostClimbedRungs;
  if (tables.arithmetic.exact && !short_ladder) {
    compute_row(pixels, count, tables);
  } else if (nearest.climbable) {
    climb_row(pixels, count, tables);
  } else {
    posterize_row_scalar(pixels, count, tables);
  }
}

}  // namespace kvo

#endif
