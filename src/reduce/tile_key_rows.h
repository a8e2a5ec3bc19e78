#pragma once

#include <cassert>
#include <cstdint>

#include "reduce/tiled_threshold.h"

namespace kvo {

// The key rows of a tile row, as a vector twin of the tiled threshold
// dithers reads them: for each rung slot, the K of every cell (one byte a
// channel, in pixel layout), repeated past the tile's width so that a block
// of kTileKeyBlock keys can be loaded from any position below `period`.
constexpr int32_t kTileKeyBlock = 8;

struct TileKeyRows {
  int32_t planes;
  int32_t period;  // a whole number of tile widths, at least kTileKeyBlock
  int32_t stride;  // period + kTileKeyBlock
  const uint32_t* entries;
};

// The key rows for a row of `count` pixels over `tile_row`: the cache's for
// that tile row, derived by the first picture row of the call that needs
// them, or, where the cache keeps no room for the tile row, derived for this
// row alone in the room it keeps for one row, where that pays. Null
// `entries` leave the row to the scalar kernel: it is not climbable, its own
// key rows would not pay, or the call has no cache.
TileKeyRows tile_key_rows_for_row(const TiledThresholds& thresholds,
                                  const uint32_t* tile_row, int32_t count,
                                  int32_t tile_width);

// Whether deriving the key rows for one picture row alone, where the cache
// keeps none for its tile row, pays: they must fit the cache's room for one
// row and cost well below the row. The twins' climbs_uncached_row.
bool uncached_tile_key_rows_pay(const TiledThresholds& thresholds,
                                int32_t count, int32_t tile_width);

// The row of a twin, whose blocks functions dither the whole blocks of the
// row from its key rows, one key row for all rung slots or one a slot, and
// return how many pixels they did; the scalar kernel does the rest, or the
// whole row where the twin cannot climb it.
using TileBlocks = int32_t (*)(uint32_t* pixels, int32_t count,
                               int32_t first_cell, TileKeyRows rows,
                               const ByteLadder& ladder);

template <TileBlocks kOneKeyRow, TileBlocks kKeyRowPerSlot>
void climb_tile_row(uint32_t* pixels, int32_t count, const uint32_t* tile_row,
                    int32_t tile_width, int32_t first_cell,
                    const TiledThresholds& thresholds) {
  assert(first_cell >= 0 && first_cell < tile_width);
  const TileKeyRows rows =
      tile_key_rows_for_row(thresholds, tile_row, count, tile_width);
  int32_t done = 0;
  if (rows.entries != nullptr) {
    done = rows.planes == 1
               ? kOneKeyRow(pixels, count, first_cell, rows, thresholds.ladder)
               : kKeyRowPerSlot(pixels, count, first_cell, rows,
                                thresholds.ladder);
  }
  tiled_threshold_row_scalar(pixels + done, count - done, tile_row, tile_width,
                             (first_cell + done) % tile_width, thresholds);
}

}  // namespace kvo
