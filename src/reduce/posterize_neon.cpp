#include "reduce/posterize.h"

#if KVO_HAVE_NEON_KERNELS

#include "frame/vector_idioms_neon.h"

namespace kvo {

namespace {

struct LadderVectors {
  int32_t rung_count;
  uint8x16_t thresholds[ByteLadder::kMostRungs];
  uint8x16_t deltas[ByteLadder::kMostRungs];
};

// Posterises `kVectors` x 4 pixels from `pixels`. Every byte lane compares
// its channel value with the rung's threshold for that channel and adds the
// rung's delta where it is reached. The sum starts from the alpha byte,
// which no rung touches, and transparent pixels are put back whole. Several
// vectors climb together so that each rung is loaded once for all of them.
template <int kVectors>
void posterize_vectors(uint32_t* pixels, const LadderVectors& ladder) {
  uint32x4_t pixel[kVectors];
  uint8x16_t sum[kVectors];
  for (int j = 0; j < kVectors; ++j) {
    pixel[j] = vld1q_u32(pixels + 4 * j);
    sum[j] = vreinterpretq_u8_u32(alpha_of_neon(pixel[j]));
  }
  for (int32_t k = 0; k < ladder.rung_count; ++k) {
    const uint8x16_t threshold = ladder.thresholds[k];
    const uint8x16_t delta = ladder.deltas[k];
    for (int j = 0; j < kVectors; ++j) {
      const uint8x16_t reached =
          rung_reached_neon(vreinterpretq_u8_u32(pixel[j]), threshold);
      sum[j] = vaddq_u8(sum[j], vandq_u8(reached, delta));
    }
  }
  for (int j = 0; j < kVectors; ++j) {
    vst1q_u32(pixels + 4 * j,
              keep_transparent_neon(vreinterpretq_u32_u8(sum[j]), pixel[j]));
  }
}

}  // namespace

// The NearestLevel functions as one ladder, climbed by 16 pixels at a time,
// then by 4, with the scalar kernel for the last few; a ladder of more rungs
// than pay is left to the scalar kernel whole.
void posterize_row_neon(uint32_t* pixels, int32_t count,
                        const PosterizeTables& tables) {
  const ByteLadder& nearest = tables.nearest;
  if (!nearest.climbable) {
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
  for (; i + 16 <= count; i += 16) posterize_vectors<4>(pixels + i, ladder);
  for (; i + 4 <= count; i += 4) posterize_vectors<1>(pixels + i, ladder);
  posterize_row_scalar(pixels + i, count - i, tables);
}

const PosterizeKernels kPosterizeNeon = {&posterize_row_neon};

}  // namespace kvo

#endif
