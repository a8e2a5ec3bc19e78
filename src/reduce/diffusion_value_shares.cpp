#include "reduce/diffusion_value_shares.h"

#include <algorithm>
#include <cassert>

#include "reduce/diffusion_share_table.h"

namespace kvo {
namespace {

ChannelValueShares build_channel(const DiffusionKernel& kernel,
                                 const LevelTable& table, int byte) {
  ChannelValueShares channel{};
  for (const DiffusionNeighbour& n : kernel.neighbours) {
    const ShareTable shares = build_share_table(n.weight, kernel.divisor);
    for (int i = 0; i < ChannelValueShares::kCount; ++i) {
      const int value = std::clamp(i + ChannelValueShares::kLowest, 0, 255);
      const int error = value - nearest_level(table, value);
      const auto share = static_cast<int8_t>(shares.share(error));
      const auto at = static_cast<size_t>(i);
      if (n.dy == 0) {
        (n.dx == 1 ? channel.next : channel.after_next)[at] = share;
      } else {
        const int slot =
            n.dy == 1 ? n.dx + 2 : ChannelValueShares::kTwoBelowSlot;
        channel.below[at][static_cast<size_t>(slot)] = share;
      }
    }
  }
  for (int i = 0; i < ChannelValueShares::kCount; ++i) {
    const int value = std::clamp(i + ChannelValueShares::kLowest, 0, 255);
    const uint8_t level = nearest_level(table, value);
    channel.level[static_cast<size_t>(i)] = uint32_t{level} << (8 * byte);
    channel.below[static_cast<size_t>(i)][ChannelValueShares::kLevelSlot] =
        static_cast<int8_t>(level);
  }
  return channel;
}

}  // namespace

DiffusionValueShares build_value_shares(const DiffusionKernel& kernel,
                                        const LevelTables& tables) {
  assert(fits_value_shares(kernel));
  DiffusionValueShares shares{};
  shares.channels[0] = build_channel(kernel, tables.blue, 0);
  shares.channels[1] = build_channel(kernel, tables.green, 1);
  shares.channels[2] = build_channel(kernel, tables.red, 2);
  for (const DiffusionNeighbour& n : kernel.neighbours) {
    if (n.dy == 0 && n.dx == 2) shares.has_after_next = true;
    shares.rows_below = std::max(shares.rows_below, n.dy);
  }
  return shares;
}

}  // namespace kvo
