#include "reduce/diffusion_value_shares.h"

#include <algorithm>
#include <array>
#include <cassert>

#include "reduce/diffusion_share_table.h"

namespace kvo {
namespace {

// Where neighbour n's share goes in a channel's tables for value index i.
int8_t& share_place(ChannelValueShares& channel, size_t i,
                    const DiffusionNeighbour& n) {
  if (n.dy == 0) return n.dx == 1 ? channel.next[i] : channel.after_next[i];
  const int slot = n.dy == 1 ? n.dx + 2 : ChannelValueShares::kTwoBelowSlot;
  return channel.below[i][static_cast<size_t>(slot)];
}

void fill_channel(ChannelValueShares& channel, const DiffusionKernel& kernel,
                  const ShareTable* shares, const LevelTable& table, int byte) {
  constexpr auto kZero = static_cast<size_t>(-ChannelValueShares::kLowest);
  for (int value = 0; value < 256; ++value) {
    const size_t i = kZero + static_cast<size_t>(value);
    const uint8_t level = nearest_level(table, value);
    channel.level[i] = uint32_t{level} << (8 * byte);
    channel.below[i][ChannelValueShares::kLevelSlot] =
        static_cast<int8_t>(level);
    for (size_t k = 0; k < kernel.neighbours.size(); ++k) {
      share_place(channel, i, kernel.neighbours[k]) =
          static_cast<int8_t>(shares[k].share(value - level));
    }
  }
  // Values outside 0..255 answer for 0 or 255.
  for (size_t i = 0; i < ChannelValueShares::kCount; ++i) {
    const size_t from = std::clamp(i, kZero, kZero + 255);
    channel.level[i] = channel.level[from];
    channel.next[i] = channel.next[from];
    channel.after_next[i] = channel.after_next[from];
    channel.below[i] = channel.below[from];
  }
}

}  // namespace

DiffusionValueShares build_value_shares(const DiffusionKernel& kernel,
                                        const LevelTables& tables) {
  assert(fits_value_shares(kernel));
  std::array<ShareTable, kMaxDiffusionNeighbours> by_neighbour;
  for (size_t k = 0; k < kernel.neighbours.size(); ++k) {
    by_neighbour[k] =
        build_share_table(kernel.neighbours[k].weight, kernel.divisor);
  }
  DiffusionValueShares shares{};
  fill_channel(shares.channels[0], kernel, by_neighbour.data(), tables.blue, 0);
  fill_channel(shares.channels[1], kernel, by_neighbour.data(), tables.green,
               1);
  fill_channel(shares.channels[2], kernel, by_neighbour.data(), tables.red, 2);
  for (const DiffusionNeighbour& n : kernel.neighbours) {
    if (n.dy == 0 && n.dx == 2) shares.has_after_next = true;
    shares.rows_below = std::max(shares.rows_below, n.dy);
  }
  return shares;
}

}  // namespace kvo
