#include "reduce/tile_key_rows.h"

#include <array>
#include <cstddef>

namespace kvo {

namespace {

TileKeyRows tile_key_rows_layout(const TiledThresholds& thresholds,
                                 int32_t tile_width) {
  TileKeyRows rows{};
  rows.planes = thresholds.segments.one_key_for_all_segments
                    ? 1
                    : thresholds.ladder.rung_count + 1;
  rows.period = tile_width * ((kTileKeyBlock + tile_width - 1) / tile_width);
  rows.stride = rows.period + kTileKeyBlock;
  return rows;
}

// Writes the key rows of a tile row to `out`, planes x stride entries.
void build_tile_key_rows(const uint32_t* tile_row, int32_t tile_width,
                         const TiledThresholds& thresholds,
                         const TileKeyRows& layout, uint32_t* out) {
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

// The cache's place for a tile row, or null when it keeps no rows or the
// tile does not fit; `filled` says whether an earlier row of the call
// derived it already.
uint32_t* cached_tile_key_rows(TileRowCache& cache, const uint32_t* tile_row,
                               int32_t tile_width, const TileKeyRows& layout,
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

// Whether a twin can climb a row of `count` pixels over this tile at all.
bool tile_row_is_climbable(const ByteLadder& ladder, int32_t count,
                           int32_t tile_width) {
  return ladder.climbable && count >= kTileKeyBlock && tile_width <= count;
}

}  // namespace

TileKeyRows tile_key_rows_for_row(const TiledThresholds& thresholds,
                                  const uint32_t* tile_row, int32_t count,
                                  int32_t tile_width) {
  TileKeyRows rows = tile_key_rows_layout(thresholds, tile_width);
  TileRowCache* const cache = thresholds.cache;
  if (cache == nullptr ||
      !tile_row_is_climbable(thresholds.ladder, count, tile_width)) {
    return rows;
  }
  bool filled = false;
  uint32_t* kept =
      cached_tile_key_rows(*cache, tile_row, tile_width, rows, filled);
  if (kept == nullptr) {
    // The key rows of one row are 16 KiB at most: they take the room the
    // cache keeps for them, never the stack.
    if (!uncached_tile_key_rows_pay(thresholds, count, tile_width)) {
      return rows;
    }
    kept = cache->one_row.data();
  }
  if (!filled) build_tile_key_rows(tile_row, tile_width, thresholds, rows, kept);
  rows.entries = kept;
  return rows;
}

// A key row costs up to three binary searches a cell: kept in the cache, it
// serves every picture row over its tile row; derived for one picture row
// alone, it must cost well below that row.
bool uncached_tile_key_rows_pay(const TiledThresholds& thresholds,
                                int32_t count, int32_t tile_width) {
  if (!tile_row_is_climbable(thresholds.ladder, count, tile_width)) {
    return false;
  }
  const TileKeyRows layout = tile_key_rows_layout(thresholds, tile_width);
  return int64_t{layout.planes} * layout.stride <=
             TileRowCache::kOneRowEntries &&
         int64_t{layout.planes} * tile_width * 8 <= count;
}

}  // namespace kvo
