/*
 * Precomputes, for each colour channel, the level of every value and the error shares it hands
 * out. fill_value_shares fills the three channels in turn, then records how far the kernel
 * reaches; the kernel must satisfy fits_value_shares, because share_place picks a slot without
 * checking it.
 */
#include "reduce/diffusion_value_shares.h"

#include <algorithm>
#include <cassert>

#include "reduce/diffusion_share_table.h"

namespace kvo {
namespace {

// Where neighbour n's share goes in a channel's tables for value index i.
int8_t& share_place(ChannelValueShares& channel, size_t i,
                    const DiffusionNeighbour& n) {
  if (n.dy == 0) return n.dx == 1 ? channel.next[i] : channel.after_next[i];
  // In the row below, dx -2 to +2 becomes slot 0 to 4.
  const int slot = n.dy == 1 ? n.dx + 2 : ChannelValueShares::kTwoBelowSlot;
  return channel.below[i][static_cast<size_t>(slot)];
}

void fill_channel(ChannelValueShares& channel, const DiffusionKernel& kernel,
                  const LevelTable& table, int byte) {
  // Index 128 stands for value 0, so value 200 sits at index 328.
  constexpr auto kZero = static_cast<size_t>(-ChannelValueShares::kLowest);
  for (int value = 0; value < 256; ++value) {
    const size_t i = kZero + static_cast<size_t>(value);
    const uint8_t level = nearest_level(table, value);
    // The places no neighbour takes hold 0, so that a twin may add them.
    channel.next[i] = 0;
    channel.after_next[i] = 0;
    channel.below[i] = {};
    channel.level[i] = uint32_t{level} << (8 * byte);
    // A level above 127 turns negative here, 200 becoming -56, so a reader must take it back as an
    // unsigned byte.
    channel.below[i][ChannelValueShares::kLevelSlot] =
        static_cast<int8_t>(level);
    for (const DiffusionNeighbour& n : kernel.neighbours) {
      // Value 100 at level 85 has error 15; weight 7 of 16 makes that 6.56, stored as 7.
      share_place(channel, i, n) = static_cast<int8_t>(
          diffusion_share(value - level, n.weight, kernel.divisor));
    }
  }
  // Values outside 0..255 answer for 0 or 255.
  for (size_t i = 0; i < ChannelValueShares::kCount; ++i) {
    // Index 40 copies entry 128 and index 500 copies entry 383. Entries between those copy
    // themselves, so the sources stay intact during the pass.
    const size_t from = std::clamp(i, kZero, kZero + 255);
    channel.level[i] = channel.level[from];
    channel.next[i] = channel.next[from];
    channel.after_next[i] = channel.after_next[from];
    channel.below[i] = channel.below[from];
  }
}

}  // namespace

void fill_value_shares(const DiffusionKernel& kernel, const LevelTables& tables,
                       DiffusionValueShares& shares) {
  assert(fits_value_shares(kernel));
  fill_channel(shares.channels[0], kernel, tables.blue, 0);
  fill_channel(shares.channels[1], kernel, tables.green, 1);
  fill_channel(shares.channels[2], kernel, tables.red, 2);
  shares.has_after_next = false;
  shares.rows_below = 0;
  for (const DiffusionNeighbour& n : kernel.neighbours) {
    if (n.dy == 0 && n.dx == 2) shares.has_after_next = true;
    shares.rows_below = std::max(shares.rows_below, n.dy);
  }
}

}  // namespace kvo
