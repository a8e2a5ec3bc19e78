#include "reduce/posterize.h"

#if KVO_HAVE_AVX2_KERNELS

#include <immintrin.h>

#include "frame/channel_tables_avx2.h"
#include "frame/vector_idioms_avx2.h"

namespace kvo {

namespace {

struct LadderVectors {
  int32_t rung_count;
  __m256i thresholds[ByteLadder::kMostRungs];
  __m256i deltas[ByteLadder::kMostRungs];
};

// Posterises `kVectors` x 8 pixels from `pixels`. Every byte lane compares
// its channel value with the rung's threshold for that channel and adds the
// rung's delta where it is reached. The sum starts from the alpha byte,
// which no rung touches, and transparent pixels are put back whole. Several
// vectors climb together so that each rung is loaded once for all of them.
template <int kVectors>
KVO_TARGET_AVX2 void posterize_vectors(uint32_t* pixels,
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

// Past this many rungs the three tables' look-ups, whose cost does not
// depend on the step counts, are the faster (measured with BM_Posterize).
constexpr int32_t kMostClimbedRungs = 10;

// The NearestLevel tables looked up for 32 pixels at a time, the scalar
// kernel for the last few.
KVO_TARGET_AVX2 void posterize_by_tables(uint32_t* pixels, int32_t count,
                                         const PosterizeTables& tables) {
  const LevelTables& levels = tables.levels;
  const ChannelTablesAvx2 channel_tables = load_channel_tables_avx2(
      levels.red.nearest, levels.green.nearest, levels.blue.nearest);
  int32_t i = 0;
  for (; i + 32 <= count; i += 32) {
    auto* at = reinterpret_cast<__m256i*>(pixels + i);
    __m256i given[4];
    __m256i result[4];
    for (int j = 0; j < 4; ++j) {
      given[j] = _mm256_loadu_si256(at + j);
      result[j] = given[j];
    }
    look_up_channels_avx2(result, channel_tables);
    for (int j = 0; j < 4; ++j) {
      _mm256_storeu_si256(at + j, keep_transparent_avx2(result[j], given[j]));
    }
  }
  posterize_row_scalar(pixels + i, count - i, tables);
}

}  // namespace

// The NearestLevel functions as one ladder, climbed by 32 pixels at a time,
// then by 8, with the scalar kernel for the last few; functions that rise
// more often than a ladder pays are looked up as tables instead.
KVO_TARGET_AVX2 void posterize_row_avx2(uint32_t* pixels, int32_t count,
                                        const PosterizeTables& tables) {
  const ByteLadder& nearest = tables.nearest;
  if (!nearest.climbable || nearest.rung_count > kMostClimbedRungs) {
    posterize_by_tables(pixels, count, tables);
    return;
  }
  LadderVectors ladder;
  ladder.rung_count = nearest.rung_count;
  for (int32_t k = 0; k < nearest.rung_count; ++k) {
    const LadderRung& rung = nearest.rungs[static_cast<unsigned>(k)];
    ladder.thresholds[k] = _mm256_set1_epi32(static_cast<int>(rung.threshold));
    ladder.deltas[k] = _mm256_set1_epi32(static_cast<int>(rung.delta));
  }
  int32_t i = 0;
  for (; i + 32 <= count; i += 32) posterize_vectors<4>(pixels + i, ladder);
  for (; i + 8 <= count; i += 8) posterize_vectors<1>(pixels + i, ladder);
  posterize_row_scalar(pixels + i, count - i, tables);
}

}  // namespace kvo

#endif
