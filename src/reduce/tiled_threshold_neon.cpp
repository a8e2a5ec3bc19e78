// The NEON twin of tiled_threshold_row_scalar, the AVX2 twin's method (see
// tiled_threshold_avx2.cpp) four pixels a vector: the lower level and the
// gap to the upper one climbed as one ByteLadder, each cell's key turned
// once into its K for the segment (the key rows of tile_key_rows.h, kept
// for the call in the walk's TileRowCache), and "key < limit[v]" decided as
// "v - lower > K". Blocks of eight pixels, two vectors, read the key rows
// as they are laid out. The rows the AVX2 twin leaves to the reference go
// to it here too.
#include "reduce/tiled_threshold.h"

#if KVO_HAVE_NEON_KERNELS

#include <array>
#include <cassert>

#include "frame/vector_idioms_neon.h"
#include "reduce/tile_key_rows.h"

namespace kvo {

namespace {

struct LadderVectors {
  uint8x16_t thresholds[ByteLadder::kMostRungs];
  uint8x16_t lower_deltas[ByteLadder::kMostRungs];
  uint8x16_t gap_deltas[ByteLadder::kMostRungs];
};

// Four pixels against the key cells at `keys`. Each rung reached (v >= its
// threshold, per byte lane) raises the lower level and changes the gap to
// the upper one, and, where segments read keys of their own, takes the key
// row of its slot. A channel value on its lower level stays there; any
// other goes up exactly when v - lower > K.
template <bool kOneKeyRow>
uint32x4_t dither_vector(uint32x4_t pixels, const uint32_t* keys,
                         int32_t stride, int32_t rung_count,
                         uint8x16_t first_gap, const LadderVectors& ladder) {
  const uint8x16_t pixel = vreinterpretq_u8_u32(pixels);
  uint8x16_t key = vreinterpretq_u8_u32(vld1q_u32(keys));
  uint8x16_t lower = vdupq_n_u8(0);
  uint8x16_t gap = first_gap;
  for (int32_t k = 0; k < rung_count; ++k) {
    const uint8x16_t reached = rung_reached_neon(pixel, ladder.thresholds[k]);
    lower = vaddq_u8(lower, vandq_u8(reached, ladder.lower_deltas[k]));
    gap = vaddq_u8(gap, vandq_u8(reached, ladder.gap_deltas[k]));
    if (!kOneKeyRow) {
      const uint8x16_t slot_keys =
          vreinterpretq_u8_u32(vld1q_u32(keys + (k + 1) * stride));
      key = vbslq_u8(reached, slot_keys, key);
    }
  }
  const uint8x16_t above = vsubq_u8(pixel, lower);
  const uint8x16_t on_level = vceqzq_u8(above);
  const uint8x16_t upper = vaddq_u8(lower, vbicq_u8(gap, on_level));
  const uint8x16_t stays = vcleq_u8(above, key);
  const uint32x4_t colour = vreinterpretq_u32_u8(vbslq_u8(stays, lower, upper));
  const uint32x4_t result = vbslq_u32(alpha_mask_neon(), pixels, colour);
  return keep_transparent_neon(result, pixels);
}

template <bool kOneKeyRow>
int32_t dither_blocks(uint32_t* pixels, int32_t count, int32_t first_cell,
                      const TileKeyRows& rows, const ByteLadder& ladder) {
  LadderVectors vectors;
  for (int32_t k = 0; k < ladder.rung_count; ++k) {
    const LadderRung& rung = ladder.rungs[static_cast<unsigned>(k)];
    vectors.thresholds[k] = rung_lanes_neon(rung.threshold);
    vectors.lower_deltas[k] = rung_lanes_neon(rung.delta);
    vectors.gap_deltas[k] = rung_lanes_neon(rung.second_delta);
  }
  const uint8x16_t first_gap = rung_lanes_neon(ladder.second_base);
  int32_t position = first_cell;
  int32_t i = 0;
  for (; i + kTileKeyBlock <= count; i += kTileKeyBlock) {
    const uint32_t* keys = rows.entries + position;
    const uint32x4_t low =
        dither_vector<kOneKeyRow>(vld1q_u32(pixels + i), keys, rows.stride,
                                  ladder.rung_count, first_gap, vectors);
    const uint32x4_t high = dither_vector<kOneKeyRow>(
        vld1q_u32(pixels + i + 4), keys + 4, rows.stride, ladder.rung_count,
        first_gap, vectors);
    vst1q_u32(pixels + i, low);
    vst1q_u32(pixels + i + 4, high);
    position += kTileKeyBlock;
    if (position >= rows.period) position -= rows.period;
  }
  return i;
}

}  // namespace

void tiled_threshold_row_neon(uint32_t* pixels, int32_t count,
                              const uint32_t* tile_row, int32_t tile_width,
                              int32_t first_cell,
                              const TiledThresholds& thresholds) {
  assert(first_cell >= 0 && first_cell < tile_width);
  const ByteLadder& ladder = thresholds.ladder;
  TileKeyRows rows = tile_key_rows_layout(thresholds, tile_width);
  bool filled = false;
  uint32_t* kept =
      tile_row_is_climbable(ladder, count, tile_width)
          ? cached_tile_key_rows(thresholds, tile_row, tile_width, rows, filled)
          : nullptr;
  std::array<uint32_t, kMostTileKeyEntries> own;
  if (kept == nullptr) {
    if (!uncached_tile_key_rows_pay(thresholds, count, tile_width)) {
      tiled_threshold_row_scalar(pixels, count, tile_row, tile_width,
                                 first_cell, thresholds);
      return;
    }
    kept = own.data();
  }
  if (!filled) build_tile_key_rows(tile_row, tile_width, thresholds, rows, kept);
  rows.entries = kept;
  const int32_t done =
      rows.planes == 1
          ? dither_blocks<true>(pixels, count, first_cell, rows, ladder)
          : dither_blocks<false>(pixels, count, first_cell, rows, ladder);
  tiled_threshold_row_scalar(pixels + done, count - done, tile_row, tile_width,
                             (first_cell + done) % tile_width, thresholds);
}

const TiledThresholdKernels kTiledThresholdNeon = {&tiled_threshold_row_neon,
                                                   &uncached_tile_key_rows_pay};

}  // namespace kvo

#endif
