#include "reduce/posterize.h"

#if KVO_HAVE_NEON_KERNELS

#include "frame/vector_idioms_neon.h"

namespace kvo {

namespace {

// A rung costs the same three operations a vector as in the AVX2 twin, for
// half the pixels, so the ladder stops paying at about half as many rungs:
// past 16 the reference's look-ups are the faster (estimated with llvm-mca,
// bench/neon_mca/estimate.py: 0.90x of the reference at 16 steps, 1.65x at
// 32), and the twin leaves such rows to it.
constexpr int32_t kMostNeonRungs = 16;

struct LadderVectors {
  int32_t rung_count;
  uint8x16_t thresholds[kMostNeonRungs];
  uint8x16_t deltas[kMostNeonRungs];
};

// One rung for one vector: every byte lane compares its channel value with
// the rung's threshold for that channel and adds the rung's delta where it
// is reached.
inline uint8x16_t climbed(uint8x16_t sum, uint32x4_t pixel,
                          uint8x16_t threshold, uint8x16_t delta) {
  const uint8x16_t reached =
      rung_reached_neon(vreinterpretq_u8_u32(pixel), threshold);
  return vaddq_u8(sum, vandq_u8(reached, delta));
}

// The sum starts from the alpha byte, which no rung touches, and
// transparent pixels are put back whole.
inline uint8x16_t sum_base(uint32x4_t pixel) {
  return vreinterpretq_u8_u32(alpha_of_neon(pixel));
}

inline void store_result(uint32_t* at, uint8x16_t sum, uint32x4_t pixel) {
  vst1q_u32(at, keep_transparent_neon(vreinterpretq_u32_u8(sum), pixel));
}

// Sixteen pixels, four vectors that climb together so that each rung is
// loaded once for all of them. They are named one by one rather than kept
// in an array: GCC leaves such an array in memory and loops over it.
void posterize_sixteen(uint32_t* pixels, const LadderVectors& ladder) {
  const uint32x4_t a = vld1q_u32(pixels);
  const uint32x4_t b = vld1q_u32(pixels + 4);
  const uint32x4_t c = vld1q_u32(pixels + 8);
  const uint32x4_t d = vld1q_u32(pixels + 12);
  uint8x16_t sum_a = sum_base(a);
  uint8x16_t sum_b = sum_base(b);
  uint8x16_t sum_c = sum_base(c);
  uint8x16_t sum_d = sum_base(d);
  for (int32_t k = 0; k < ladder.rung_count; ++k) {
    const uint8x16_t threshold = ladder.thresholds[k];
    const uint8x16_t delta = ladder.deltas[k];
    sum_a = climbed(sum_a, a, threshold, delta);
    sum_b = climbed(sum_b, b, threshold, delta);
    sum_c = climbed(sum_c, c, threshold, delta);
    sum_d = climbed(sum_d, d, threshold, delta);
  }
  store_result(pixels, sum_a, a);
  store_result(pixels + 4, sum_b, b);
  store_result(pixels + 8, sum_c, c);
  store_result(pixels + 12, sum_d, d);
}

void posterize_four(uint32_t* pixels, const LadderVectors& ladder) {
  const uint32x4_t a = vld1q_u32(pixels);
  uint8x16_t sum = sum_base(a);
  for (int32_t k = 0; k < ladder.rung_count; ++k) {
    sum = climbed(sum, a, ladder.thresholds[k], ladder.deltas[k]);
  }
  store_result(pixels, sum, a);
}

}  // namespace

// The NearestLevel functions as one ladder, climbed by 16 pixels at a time,
// then by 4, with the scalar kernel for the last few; a ladder of more rungs
// than pay is left to the scalar kernel whole.
void posterize_row_neon(uint32_t* pixels, int32_t count,
                        const PosterizeTables& tables) {
  const ByteLadder& nearest = tables.nearest;
  if (!nearest.climbable || nearest.rung_count > kMostNeonRungs) {
    posterize_row_scalar(pixels, count, tables);
    return;
  }
  LadderVectors ladder;
  ladder.rung_count = nearest.rung_count;
  for (int32_t k = 0; k < nearest.rung_count; ++k) {
    const LadderRung& rung = nearest.rungs[static_cast<unsigned>(k)];
    ladder.thresholds[k] = rung_lanes_neon(rung.threshold);
    ladder.deltas[k] = rung_lanes_neon(rung.delta);
  }
  int32_t i = 0;
  for (; i + 16 <= count; i += 16) posterize_sixteen(pixels + i, ladder);
  for (; i + 4 <= count; i += 4) posterize_four(pixels + i, ladder);
  posterize_row_scalar(pixels + i, count - i, tables);
}

const PosterizeKernels kPosterizeNeon = {&posterize_row_neon, false};

}  // namespace kvo

#endif
