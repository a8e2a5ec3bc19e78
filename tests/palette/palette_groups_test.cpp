/*
 * Checks the layout group_palette gives a palette split into groups of sixteen slots. For several
 * palette sizes it builds random channels, walks the slots of each used group against the source
 * colours and the group's bounds, and tallies the entries met.
 */
#include "palette/palette_groups.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace kvo {
namespace {

// What the vector search relies on: every entry in exactly one slot, only
// the last group short, its empty slots repeating a member, and each group's
// bounds holding its members.
TEST(PaletteGroups, HoldEveryEntryOnceWithinItsGroupsBounds) {
  std::mt19937 random(5);
  // Sizes on both sides of a full group, 15, 16 and 17, and at the upper end, 255 and 256, plus a
  // single entry.
  for (int count : {1, 2, 15, 16, 17, 31, 100, 255, 256}) {
    SCOPED_TRACE(count);
    std::vector<uint8_t> red(256), green(256), blue(256);
    for (int k = 0; k < count; ++k) {
      red[k] = static_cast<uint8_t>(random());
      green[k] = static_cast<uint8_t>(random() % 7);  // many equal values
      blue[k] = static_cast<uint8_t>(random());
    }
    const PaletteGroups groups =
        group_palette(red.data(), green.data(), blue.data(), count);
    ASSERT_EQ(groups.count, (count + 15) / 16);

    std::vector<int> seen(static_cast<std::size_t>(count), 0);
    for (int g = 0; g < PaletteGroups::kMostGroups; ++g) {
      const auto at = static_cast<std::size_t>(g);
      // Groups past the count are marked 0xFFFF, while used ones hold 0, even a short last one.
      EXPECT_EQ(groups.absent[at], g < groups.count ? 0 : 0xFFFF);
      if (g >= groups.count) continue;
      for (int j = 0; j < PaletteGroups::kSize; ++j) {
        const auto slot = static_cast<std::size_t>(g * 16 + j);
        const uint16_t entry = groups.entry[slot];
        // An empty slot must carry the colour of its group's first slot, slot - j.
        const uint16_t colour_of =
            entry != PaletteGroups::kNoEntry ? entry : groups.entry[slot - j];
        if (entry != PaletteGroups::kNoEntry) {
          // Stops the test before a bad entry could index past seen.
          ASSERT_LT(entry, count);
          ++seen[entry];
        } else {
          EXPECT_EQ(g, groups.count - 1) << "a short group before the last";
        }
        EXPECT_EQ(groups.red[slot], red[colour_of]);
        EXPECT_EQ(groups.green[slot], green[colour_of]);
        EXPECT_EQ(groups.blue[slot], blue[colour_of]);
        EXPECT_LE(groups.least_red[at], groups.red[slot]);
        EXPECT_GE(groups.most_red[at], groups.red[slot]);
        EXPECT_LE(groups.least_green[at], groups.green[slot]);
        EXPECT_GE(groups.most_green[at], groups.green[slot]);
        EXPECT_LE(groups.least_blue[at], groups.blue[slot]);
        EXPECT_GE(groups.most_blue[at], groups.blue[slot]);
      }
    }
    // All ones means no entry was left out (0) or placed twice (2).
    EXPECT_EQ(seen, std::vector<int>(static_cast<std::size_t>(count), 1));
  }
}

}  // namespace
}  // namespace kvo
