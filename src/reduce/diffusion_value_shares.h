#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "frame/level_table.h"
#include "reduce/diffusion_kernels.h"

namespace kvo {

// A channel's error, and so every share it hands out, is a function of the
// channel's value alone once the LevelTable is fixed. These tables compose
// NearestLevel and the share rule per value, so that a fast row kernel turns
// a channel value into its level or a neighbour's share with one load and
// the next pixel's value waits on nothing longer.
//
// They are indexed by the value t a channel holds after the last share has
// arrived but before that share's clamp, from -128 to 383 (the largest share
// is 112), and answer for clamp(t, 0, 255): the clamp that the next pixel's
// value would need is folded into the index.
struct ChannelValueShares {
  static constexpr int kLowest = -128;
  static constexpr int kCount = 512;

  // Slots of a `below` record: the row below at dx = -2 to +2, then the
  // pixel two rows below (dx = 0), then the level again (its byte, as int8),
  // so that one load brings all a fast kernel needs beyond the next pixel's
  // share; the last slot stays 0.
  static constexpr int kBelowSlots = 8;
  static constexpr int kTwoBelowSlot = 5;
  static constexpr int kLevelSlot = 6;

  // NearestLevel of clamp(t), already at the channel's byte of the pixel,
  // for the last row, which loads no `below` record.
  std::array<uint32_t, kCount> level;
  std::array<int8_t, kCount> next;        // share of (+1, 0)
  std::array<int8_t, kCount> after_next;  // share of (+2, 0)
  alignas(8) std::array<std::array<int8_t, kBelowSlots>, kCount> below;
};

// The tables of the three channels, indexed by their byte in the pixel:
// blue 0, green 1, red 2.
struct DiffusionValueShares {
  std::array<ChannelValueShares, 3> channels;
  bool has_after_next;  // the kernel has a (+2, 0) neighbour
  int rows_below;       // the kernel's largest dy
};

// True when every neighbour of the kernel has a place in ChannelValueShares:
// (+1, 0), (+2, 0), the row below at dx = -2 to +2, and (0, +2).
constexpr bool fits_value_shares(const DiffusionKernel& kernel) {
  for (const DiffusionNeighbour& n : kernel.neighbours) {
    const bool fits = (n.dy == 0 && (n.dx == 1 || n.dx == 2)) ||
                      (n.dy == 1 && n.dx >= -2 && n.dx <= 2) ||
                      (n.dy == 2 && n.dx == 0);
    if (!fits || n.weight * 255 / kernel.divisor + 1 > 127) return false;
  }
  return true;
}

static_assert(fits_value_shares(kFloydSteinberg));
static_assert(fits_value_shares(kBurkes));
static_assert(fits_value_shares(kSierraTwoRow));
static_assert(fits_value_shares(kAtkinson));

// Writes every entry of `shares` for the kernel and level tables, in place:
// at some 21 KiB the tables are part of a plan in working memory.
void fill_value_shares(const DiffusionKernel& kernel, const LevelTables& tables,
                       DiffusionValueShares& shares);

}  // namespace kvo
