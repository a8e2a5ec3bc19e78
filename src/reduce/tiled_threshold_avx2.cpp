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
//   provides, so a tile row's keys are derived once, not once a picture row.
//
// A value on its lower level stays there; transparent pixels are put back
// whole. Ladders of too many rungs, limits that fall within a segment, rows
// narrower than a block or the tile, rows whose key rows no cache holds and
// would cost more than the row, rows of a call without a cache, and the
// last few pixels of a row go
// through the scalar reference.
#include "reduce/tiled_threshold.h"

#if KVO_HAVE_AVX2_KERNELS

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cassert>

#include "frame/vector_idioms_avx2.h"

namespace kvo {

namespace {

// The key rows of a tile row: for each rung slot, the K of every cell (one
// byte a channel, in pixel layout), repeated past the tile's width so that
// 8 keys can be loaded from any position below `period`.
constexpr int32_t kMostKeyEntries = TileRowCache::kOneRowEntries;
constexpr int32_t kBlock = 8;

struct KeyRows {
  int32_t planes;
  int32_t period;  // a whole number of tile widths, at least kBlock
  int32_t stride;  // period + kBlock
  const uint32_t* entries;
};

KeyRows key_rows_layout(const TiledThresholds& thresholds, int32_t tile_width) {
  KeyRows rows{};
  rows.planes = thresholds.segments.one_key_for_all_segments
                    ? 1
                    : thresholds.ladder.rung_count + 1;
  rows.period = tile_width * ((kBlock + tile_width - 1) / tile_width);
  rows.stride = rows.period + kBlock;
  return rows;
}

// Writes the key rows of a tile row to `out`, planes x stride entries.
void build_key_rows(const uint32_t* tile_row, int32_t tile_width,
                    const TiledThresholds& thresholds, const KeyRows& layout,
                    uint32_t* out) {
  const SegmentKeys& segments = thresholds.segments;
  constexpr std::array<int, 3> kLanes = {16, 8, 0};
  const TileKeys keys = thresholds.keys;
  for (int32_t plane = 0; plane < layout.planes; ++plane) {
    uint32_t* row = out + plane * layout.stride;
    for (int32_t cell = 0; cell < tile_width; ++cell) {
      uint32_t packed = 0;
      for (size_t c = 0; c < 3; ++c) {
        const uint32_t bits = (tile_row[cell] >> keys.shift[c]) & keys.mask;
        const uint32_t k =
            segments.keys_are_bytes
                ? segments.k_of_byte[c][bits]
                : segment_k(thresholds.channels[c],
                            segments.channels[c]
                                .segments[static_cast<unsigned>(plane)],
                            static_cast<int32_t>(bits));
        packed |= k << kLanes[c];
      }
      row[cell] = packed;
    }
    for (int32_t j = tile_width; j < layout.stride; ++j) {
      row[j] = row[j - tile_width];
    }
  }
}

// The cache's place for a tile row, or null when the tile does not fit.
uint32_t* cached_rows(TileRowCache& cache, const uint32_t* tile_row,
                      int32_t tile_width, const KeyRows& layout,
                      bool& filled) {
  if (cache.tile == nullptr) return nullptr;
  const int64_t row = (tile_row - cache.tile) / tile_width;
  const int64_t entries = int64_t{layout.planes} * layout.stride;
  if (row >= TileRowCache::kRows ||
      (row + 1) * entries > TileRowCache::kEntries) {
    return nullptr;
  }
  filled = cache.filled[static_cast<size_t>(row)];
  cache.filled[static_cast<size_t>(row)] = true;
  return cache.entries.data() + row * entries;
}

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
KVO_TARGET_AVX2 void dither_block(uint32_t* pixels, const KeyRows& rows,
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
                                      int32_t first_cell, KeyRows rows,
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

bool row_is_climbable(const ByteLadder& ladder, int32_t count,
                      int32_t tile_width) {
  return ladder.climbable && count >= kBlock && tile_width <= count;
}

}  // namespace

// A key row costs up to three binary searches a cell: kept in the cache, it
// serves every picture row over its tile row; derived for one picture row
// alone, it must cost well below that row.
bool twin_climbs_uncached_row(const TiledThresholds& thresholds, int32_t count,
                              int32_t tile_width) {
  if (!row_is_climbable(thresholds.ladder, count, tile_width)) return false;
  const KeyRows layout = key_rows_layout(thresholds, tile_width);
  return int64_t{layout.planes} * layout.stride <= kMostKeyEntries &&
         int64_t{layout.planes} * tile_width * 8 <= count;
}

KVO_TARGET_AVX2 void tiled_threshold_row_avx2(
    uint32_t* pixels, int32_t count, const uint32_t* tile_row,
    int32_t tile_width, int32_t first_cell, const TiledThresholds& thresholds) {
  assert(first_cell >= 0 && first_cell < tile_width);
  const ByteLadder& ladder = thresholds.ladder;
  KeyRows rows = key_rows_layout(thresholds, tile_width);
  TileRowCache* const cache = thresholds.cache;
  bool filled = false;
  uint32_t* kept =
      cache != nullptr && row_is_climbable(ladder, count, tile_width)
          ? cached_rows(*cache, tile_row, tile_width, rows, filled)
          : nullptr;
  if (kept == nullptr) {
    // The key rows of one row are 16 KiB at most: they take the room the
    // cache keeps for them, never the stack.
    if (cache == nullptr ||
        !twin_climbs_uncached_row(thresholds, count, tile_width)) {
      tiled_threshold_row_scalar(pixels, count, tile_row, tile_width,
                                 first_cell, thresholds);
      return;
    }
    kept = cache->one_row.data();
  }
  if (!filled) build_key_rows(tile_row, tile_width, thresholds, rows, kept);
  rows.entries = kept;
  const int32_t done =
      rows.planes == 1
          ? dither_blocks<true>(pixels, count, first_cell, rows, ladder)
          : dither_blocks<false>(pixels, count, first_cell, rows, ladder);
  tiled_threshold_row_scalar(pixels + done, count - done, tile_row, tile_width,
                             (first_cell + done) % tile_width, thresholds);
}

}  // namespace kvo

#endif
