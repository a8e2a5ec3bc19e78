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

#include "frame/vector_idioms_neon.h"
#include "reduce/tile_key_rows.h"

namespace kvo {

namespace {

struct LadderVectors {
  uint8x16_t thresholds[ByteLadder::kMostRungs];
  uint8x16_t lower_deltas[ByteLadder::kMostRungs];
  uint8x16_t gap_deltas[ByteLadder::kMostRungs];
};

// The climb of one vector of four pixels: the lower level, the gap to the
// upper one and, where segments read keys of their own, the keys of the
// slot of the last rung reached.
struct Climb {
  uint8x16_t pixel;
  uint8x16_t key;
  uint8x16_t lower;
  uint8x16_t gap;
};

inline Climb climb_start(const uint32_t* pixels, const uint32_t* keys,
                         uint8x16_t first_gap) {
  return {vreinterpretq_u8_u32(vld1q_u32(pixels)),
          vreinterpretq_u8_u32(vld1q_u32(keys)), vdupq_n_u8(0), first_gap};
}

// Each rung reached (v >= its threshold, per byte lane) raises the lower
// level and changes the gap to the upper one, and, where segments read keys
// of their own, takes the key row of its slot.
template <bool kOneKeyRow>
inline void climb_rung(Climb& climb, uint8x16_t threshold,
                       uint8x16_t lower_delta, uint8x16_t gap_delta,
                       const uint32_t* slot_keys) {
  const uint8x16_t reached = rung_reached_neon(climb.pixel, threshold);
  climb.lower = vaddq_u8(climb.lower, vandq_u8(reached, lower_delta));
  climb.gap = vaddq_u8(climb.gap, vandq_u8(reached, gap_delta));
  if (!kOneKeyRow) {
    climb.key = vbslq_u8(reached, vreinterpretq_u8_u32(vld1q_u32(slot_keys)),
                         climb.key);
  }
}

// A channel value on its lower level stays there; any other goes up exactly
// when v - lower > K.
inline void climb_store(uint32_t* pixels, const Climb& climb) {
  const uint8x16_t above = vsubq_u8(climb.pixel, climb.lower);
  const uint8x16_t on_level = vceqzq_u8(above);
  const uint8x16_t upper = vaddq_u8(climb.lower, vbicq_u8(climb.gap, on_level));
  const uint8x16_t stays = vcleq_u8(above, climb.key);
  const uint32x4_t colour =
      vreinterpretq_u32_u8(vbslq_u8(stays, climb.lower, upper));
  const uint32x4_t pixel = vreinterpretq_u32_u8(climb.pixel);
  const uint32x4_t result = vbslq_u32(alpha_mask_neon(), pixel, colour);
  vst1q_u32(pixels, keep_transparent_neon(result, pixel));
}

// Eight pixels against their eight key cells at `position`, two vectors
// that climb together so that each rung is loaded once for both. They are
// named one by one: GCC leaves an array of them in memory.
template <bool kOneKeyRow>
void dither_block(uint32_t* pixels, const TileKeyRows& rows, int32_t position,
                  int32_t rung_count, uint8x16_t first_gap,
                  const LadderVectors& ladder) {
  const uint32_t* keys = rows.entries + position;
  Climb low = climb_start(pixels, keys, first_gap);
  Climb high = climb_start(pixels + 4, keys + 4, first_gap);
  for (int32_t k = 0; k < rung_count; ++k) {
    const uint32_t* slot_keys = keys + (k + 1) * rows.stride;
    climb_rung<kOneKeyRow>(low, ladder.thresholds[k], ladder.lower_deltas[k],
                           ladder.gap_deltas[k], slot_keys);
    climb_rung<kOneKeyRow>(high, ladder.thresholds[k], ladder.lower_deltas[k],
                           ladder.gap_deltas[k], slot_keys + 4);
  }
  climb_store(pixels, low);
  climb_store(pixels + 4, high);
}

template <bool kOneKeyRow>
int32_t dither_blocks(uint32_t* pixels, int32_t count, int32_t first_cell,
                      TileKeyRows rows, const ByteLadder& ladder) {
  const int32_t rung_count = ladder.rung_count;
  LadderVectors vectors;
  for (int32_t k = 0; k < rung_count; ++k) {
    const LadderRung& rung = ladder.rungs[static_cast<unsigned>(k)];
    vectors.thresholds[k] = rung_lanes_neon(rung.threshold);
    vectors.lower_deltas[k] = rung_lanes_neon(rung.delta);
    vectors.gap_deltas[k] = rung_lanes_neon(rung.second_delta);
  }
  const uint8x16_t first_gap = rung_lanes_neon(ladder.second_base);
  int32_t position = first_cell;
  int32_t i = 0;
  for (; i + kTileKeyBlock <= count; i += kTileKeyBlock) {
    dither_block<kOneKeyRow>(pixels + i, rows, position, rung_count,
                             first_gap, vectors);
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
  climb_tile_row<&dither_blocks<true>, &dither_blocks<false>>(
      pixels, count, tile_row, tile_width, first_cell, thresholds);
}

const TiledThresholdKernels kTiledThresholdNeon = {&tiled_threshold_row_neon,
                                                   &uncached_tile_key_rows_pay};

}  // namespace kvo

#endif
