#include "reduce/diffusion_value_shares.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "frame/level_table.h"
#include "reduce/diffusion_kernels.h"

namespace kvo {
namespace {

// The share by the double rule, formed at each use: trunc(e x weight + h).
int double_rule_share(int d, int weight, int divisor) {
  const double e = d * (1.0 / divisor);
  const double half = e < 0 ? -0.5 : 0.5;
  return static_cast<int>(e * weight + half);
}

// The share the table gives neighbour (dx, dy) for channel value index i.
int table_share(const ChannelValueShares& channel, size_t i, int dx, int dy) {
  if (dy == 0) return dx == 1 ? channel.next[i] : channel.after_next[i];
  const int slot = dy == 1 ? dx + 2 : ChannelValueShares::kTwoBelowSlot;
  return channel.below[i][static_cast<size_t>(slot)];
}

// Every step count in every channel, every value the tables can be asked for
// and every neighbour of the four kernels; the three channels get different
// step counts so that a mix-up between them shows.
TEST(DiffusionValueShares, EqualTheLevelAndTheDoubleRuleForEveryValue) {
  const DiffusionKernel* kernels[] = {&kFloydSteinberg, &kBurkes,
                                      &kSierraTwoRow, &kAtkinson};
  for (const DiffusionKernel* kernel : kernels) {
    for (uint32_t n = 0; n < 256; ++n) {
      const uint32_t levels =
          n << 16 | ((n + 37) & 0xFFu) << 8 | ((n + 101) & 0xFFu);
      const LevelTables tables = build_level_tables(levels);
      // Filled over bytes that are not 0, so that an entry the fill misses
      // shows.
      DiffusionValueShares shares;
      std::memset(&shares, 0x5A, sizeof shares);
      fill_value_shares(*kernel, tables, shares);
      const LevelTable* by_byte[3] = {&tables.blue, &tables.green, &tables.red};
      int mismatches = 0;
      for (size_t c = 0; c < 3; ++c) {
        const ChannelValueShares& channel = shares.channels[c];
        for (int t = -128; t < 384; ++t) {
          const auto i = static_cast<size_t>(t + 128);
          const int value = std::clamp(t, 0, 255);
          const int level = nearest_level(*by_byte[c], value);
          mismatches += channel.level[i] != static_cast<uint32_t>(level)
                                                << (8 * c);
          mismatches +=
              static_cast<uint8_t>(
                  channel.below[i][ChannelValueShares::kLevelSlot]) != level;
          int used_slots = 0;
          for (const DiffusionNeighbour& nb : kernel->neighbours) {
            const int expected =
                double_rule_share(value - level, nb.weight, kernel->divisor);
            const int got = table_share(channel, i, nb.dx, nb.dy);
            if (got != expected && mismatches++ == 0) {
              ADD_FAILURE() << "divisor " << kernel->divisor << " levels "
                            << std::hex << levels << std::dec << " channel "
                            << c << " t " << t << " (" << nb.dx << ", " << nb.dy
                            << "): " << got << " != " << expected;
            }
            used_slots += nb.dy > 0;
          }
          // The share slots no neighbour uses stay 0, so the twin may add
          // them.
          int nonzero_slots = 0;
          for (int slot = 0; slot < ChannelValueShares::kBelowSlots; ++slot) {
            nonzero_slots += slot != ChannelValueShares::kLevelSlot &&
                             channel.below[i][static_cast<size_t>(slot)] != 0;
          }
          mismatches += nonzero_slots > used_slots;
        }
      }
      ASSERT_EQ(mismatches, 0) << "levels " << std::hex << levels;
    }
  }
}

TEST(DiffusionValueShares, KnowTheShapeOfEachKernel) {
  const LevelTables tables = build_level_tables(0x010101);
  const struct {
    const DiffusionKernel* kernel;
    bool has_after_next;
    int rows_below;
  } shapes[] = {{&kFloydSteinberg, false, 1},
                {&kBurkes, true, 1},
                {&kSierraTwoRow, true, 1},
                {&kAtkinson, true, 2}};
  for (const auto& shape : shapes) {
    DiffusionValueShares shares;
    std::memset(&shares, 0x5A, sizeof shares);
    fill_value_shares(*shape.kernel, tables, shares);
    EXPECT_EQ(shares.has_after_next, shape.has_after_next);
    EXPECT_EQ(shares.rows_below, shape.rows_below);
  }
}

}  // namespace
}  // namespace kvo
