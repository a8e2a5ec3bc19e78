// The AVX2 twin of tiled_threshold_row_scalar. The reference decides each
// channel of a pixel with a look-up of its value's limit and a compare
// with the key from the cell under it; the twin decides eight pixels, all
// three channels, at once, with no look-up per pixel:
//
// - The lower level of a value and the gap to the level above change only at
//   the levels, so they are one ByteLadder (the gap as its second
//   function), climbed with one compare and two adds a rung per vector.
// - Within a segment between two levels the limits rise (both dithers'
//   do), so "key < limit[v]" becomes "v - lower > K", K the number of the
//   segment's values whose limit is at most the key: a saturating subtract
//   and a compare. K does not depend on the pixel, so it is derived once
//   for each cell of a tile row (a key row), one byte a channel as in a
//   pixel, and read eight cells at a time. Where the segments of a channel
//   have limits of their own, each rung slot has a key row of its own and
//   a rung reached takes its keys.
// - Key rows are repeated past the tile's width so that eight keys load from
//   any starting cell, and kept for the call in the TileRowCache the walk
//   provides, so a tile row's keys are derived once, not once a picture row
//   (tile_key_rows.h, which the NEON twin shares).
//
// A value on its lower level stays there; transparent pixels are put back
// whole. Ladders of too many rungs, limits that fall within a segment, rows
// narrower than a block or the tile, rows whose key rows the cache has no
// room for and would cost more than the row, every row of a call without a
// cache, and the last few pixels of a row go through the scalar reference.
#include "reduce/tiled_threshold.h"

#if KVO_HAVE_AVX2_KERNELS

#include <immintrin.h>

#include "frame/vector_idioms_avx2.h"
#include "reduce/tile_key_rows.h"

namespace kvo {

namespace {

constexpr int32_t kBlock = kTileKeyBlock;

struct LadderVectors {
  __m256i thresholds[ByteLadder::kMostRungs];
  __m256i lower_deltas[ByteLadder::kMostRungs];
  __m256i gap_deltas[ByteLadder::kMostRungs];
};

// Eight pixels against their eight key cells at `position`. Each rung
// reached (v >= its threshold, per byte lane) raises the lower level and
// changes the gap to the upper one, and, where segments read keys of their
// own, takes the key row of its slot. A channel value on its lower level
// stays there; any other goes up exactly when v - lower > K.
template <bool kOneKeyRow>
KVO_TARGET_AVX2 void dither_block(uint32_t* pixels, const TileKeyRows& rows,
                                  int32_t position, int32_t rung_count,
                                  __m256i first_gap,
                                  const LadderVectors& ladder) {
  auto* at = reinterpret_cast<__m256i*>(pixels);
  const uint32_t* keys = rows.entries + position;
  const __m256i pixel = _mm256_loadu_si256(at);
  __m256i key = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(keys));
  __m256i lower = _mm256_setzero_si256();
  __m256i gap = first_gap;
  for (int32_t k = 0; k < rung_count; ++k) {
    const __m256i reached = rung_reached_avx2(pixel, ladder.thresholds[k]);
    lower = _mm256_add_epi8(lower,
                            _mm256_and_si256(reached, ladder.lower_deltas[k]));
    gap = _mm256_add_epi8(gap, _mm256_and_si256(reached, ladder.gap_deltas[k]));
    if (!kOneKeyRow) {
      const __m256i slot_keys = _mm256_loadu_si256(
          reinterpret_cast<const __m256i*>(keys + (k + 1) * rows.stride));
      key = _mm256_blendv_epi8(key, slot_keys, reached);
    }
  }
  const __m256i zero = _mm256_setzero_si256();
  const __m256i above = _mm256_sub_epi8(pixel, lower);
  const __m256i on_level = _mm256_cmpeq_epi8(above, zero);
  const __m256i upper =
      _mm256_add_epi8(lower, _mm256_andnot_si256(on_level, gap));
  const __m256i stays = _mm256_cmpeq_epi8(_mm256_subs_epu8(above, key), zero);
  const __m256i colour = _mm256_blendv_epi8(upper, lower, stays);
  const __m256i result = _mm256_or_si256(
      alpha_of_avx2(pixel), _mm256_andnot_si256(alpha_mask_avx2(), colour));
  _mm256_storeu_si256(at, keep_transparent_avx2(result, pixel));
}

// The key rows' layout comes by value and the rung count is read once: the
// pixel stores are of 32-bit integers, which the compiler must otherwise
// assume to reach the layout's and the ladder's, and reload both after each
// block.
template <bool kOneKeyRow>
KVO_TARGET_AVX2 int32_t dither_blocks(uint32_t* pixels, int32_t count,
                                      int32_t first_cell, TileKeyRows rows,
                                      const ByteLadder& ladder) {
  const int32_t rung_count = ladder.rung_count;
  LadderVectors vectors;
  for (int32_t k = 0; k < rung_count; ++k) {
    const LadderRung& rung = ladder.rungs[static_cast<unsigned>(k)];
    vectors.thresholds[k] = _mm256_set1_epi32(static_cast<int>(rung.threshold));
    vectors.lower_deltas[k] = _mm256_set1_epi32(static_cast<int>(rung.delta));
    vectors.gap_deltas[k] =
        _mm256_set1_epi32(static_cast<int>(rung.second_delta));
  }
  const __m256i first_gap =
      _mm256_set1_epi32(static_cast<int>(ladder.second_base));
  int32_t position = first_cell;
  int32_t i = 0;
  for (; i + kBlock <= count; i += kBlock) {
    dither_block<kOneKeyRow>(pixels + i, rows, position, rung_count,
                             first_gap, vectors);
    position += kBlock;
    if (position >= rows.period) position -= rows.period;
  }
  return i;
}

}  // namespace

void tiled_threshold_row_avx2(
    uint32_t* pixels, int32_t count, const uint32_t* tile_row,
    int32_t tile_width, int32_t first_cell, const TiledThresholds& thresholds) {
  climb_tile_row<&dither_blocks<true>, &dither_blocks<false>>(
      pixels, count, tile_row, tile_width, first_cell, thresholds);
}

const TiledThresholdKernels kTiledThresholdAvx2 = {&tiled_threshold_row_avx2,
                                                   &uncached_tile_key_rows_pay};

}  // namespace kvo

#endif
