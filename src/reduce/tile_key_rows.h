#pragma once

#include <cstdint>

#include "reduce/tiled_threshold.h"

namespace kvo {

// The key rows of a tile row, as a vector twin of the tiled threshold
// dithers reads them: for each rung slot, the K of every cell (one byte a
// channel, in pixel layout), repeated past the tile's width so that a block
// of kTileKeyBlock keys can be loaded from any position below `period`.
constexpr int32_t kTileKeyBlock = 8;
// The most entries a twin derives on its stack for one row no cache holds.
constexpr int32_t kMostTileKeyEntries = 4096;

struct TileKeyRows {
  int32_t planes;
  int32_t period;  // a whole number of tile widths, at least kTileKeyBlock
  int32_t stride;  // period + kTileKeyBlock
  const uint32_t* entries;
};

TileKeyRows tile_key_rows_layout(const TiledThresholds& thresholds,
                                 int32_t tile_width);

// Writes the key rows of a tile row to `out`, planes x stride entries.
void build_tile_key_rows(const uint32_t* tile_row, int32_t tile_width,
                         const TiledThresholds& thresholds,
                         const TileKeyRows& layout, uint32_t* out);

// The cache's place for a tile row, or null when the tile does not fit;
// `filled` says whether an earlier row of the call derived it already.
uint32_t* cached_tile_key_rows(const TiledThresholds& thresholds,
                               const uint32_t* tile_row, int32_t tile_width,
                               const TileKeyRows& layout, bool& filled);

// Whether a twin can climb a row of `count` pixels over this tile at all.
bool tile_row_is_climbable(const ByteLadder& ladder, int32_t count,
                           int32_t tile_width);

// Whether deriving the key rows for one picture row alone, where no cache
// holds them, pays: they must fit on the stack and cost well below the row.
bool uncached_tile_key_rows_pay(const TiledThresholds& thresholds,
                                int32_t count, int32_t tile_width);

}  // namespace kvo
