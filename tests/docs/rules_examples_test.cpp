// The worked examples of docs/rules.md, each through the exports, with the
// bytes the page shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "kvoDither.h"

namespace {

using Pixels = std::vector<uint32_t>;

// A buffer for the error of one run of the option diffusers.
std::vector<int32_t> errors_for(int32_t width, int32_t kernel) {
  // The library gives the size for this width and kernel, and the elements start at zero.
  return std::vector<int32_t>(
      static_cast<size_t>(kvoDiffusionErrorCount(width, kernel)));
}

// Red 64 is as far from level 0 as from 128, and green 223 as far from 191 as from 255, so
// distance to the level bytes cannot decide. The index does: 64 x 2 / 255 = 0.502 rounds up to
// level 1 (128), while 223 x 4 / 255 = 3.498 rounds down to level 3 (191).
TEST(RulesExamples, AChannelValuePicksItsLevelByIndex) {
  Pixels pixels = {0xFF40DF7Fu};
  ASSERT_EQ(kvoImagePalette(pixels.data(), 1, 1, 0x020402, 0), 1);
  EXPECT_EQ(pixels, Pixels{0xFF80BF80u});
}

// The first pixel becomes 0 and leaves an error of 4. An eighth of it is 0.5, which rounds to 1
// and lifts the second pixel from 63 to 64, just enough for level 128. The third gets 1 from the
// first and -64 / 8 = -8 from the second, so 56 falls to 0.
TEST(RulesExamples, ADiffusionShareRoundsHalvesAwayFromZero) {
  Pixels pixels = {0xFF040404u, 0xFF3F3F3Fu, 0xFF3F3F3Fu};
  ASSERT_EQ(kvoDiffAtDither(pixels.data(), 3, 1, 0x020202, 0), 3);
  EXPECT_EQ(pixels, (Pixels{0xFF000000u, 0xFF808080u, 0xFF000000u}));
}

// Grey 128 passes the thresholds made from matrix values 0 and 1 and turns white; it stays below
// those from 2 and 3.
TEST(RulesExamples, AMatrixValueBecomesATruncatedThreshold) {
  const std::vector<int32_t> matrix = {0, 2, 3, 1};
  Pixels pixels(4, 0xFF808080u);
  ASSERT_EQ(
      kvoMatrixDither(pixels.data(), 2, 2, matrix.data(), 2, 2, 0x010101, 0),
      4);
  EXPECT_EQ(pixels,
            (Pixels{0xFFFFFFFFu, 0xFF000000u, 0xFF000000u, 0xFFFFFFFFu}));
}

// The comparison is strict: 128 exceeds the noise byte 127 and turns white, but does not exceed
// 128 and turns black.
TEST(RulesExamples, ANoiseValueBecomesAThreshold) {
  const Pixels texture = {0xFF7F7F7Fu, 0xFF808080u};
  Pixels pixels(2, 0xFF808080u);
  ASSERT_EQ(
      kvoBNoiseDither(pixels.data(), 2, 1, texture.data(), 2, 1, 0x010101, 0),
      2);
  EXPECT_EQ(pixels, (Pixels{0xFFFFFFFFu, 0xFF000000u}));
}

// Palette entries blue, green, red, reserved; the pixel is blue, green, red.
TEST(RulesExamples, ATieGoesToTheNearerGreatestChannel) {
  const uint8_t pixel[4] = {50, 100, 200, 0};
  const std::vector<uint8_t> palette = {40, 100, 210, 0, 60, 110, 200, 0};
  // Both entries lie at squared distance 200 from the pixel. Red, 200, is its greatest channel,
  // and 60, 110, 200 matches it exactly. Swapping the entries shows that the winner follows the
  // colour and not its place in the palette.
  const std::vector<uint8_t> swapped = {60, 110, 200, 0, 40, 100, 210, 0};
  uint8_t index[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  ASSERT_EQ(VRAMCopyPalMode(pixel, index, 1, 1, 2, palette.data(), 0), 1);
  EXPECT_EQ(index[0], 1);
  ASSERT_EQ(VRAMCopyPalMode(pixel, index, 1, 1, 2, swapped.data(), 0), 1);
  EXPECT_EQ(index[0], 0);
}

// The first pixel leaves an error of 10, of which 8/42, about 1.9, goes to its neighbour. At full
// strength 126 + 1.9 passes the middle, 127.5, and turns white, and its negative error keeps the
// third pixel black. At half strength 126 + 0.95 stays black, and its positive error turns the
// third one white.
TEST(RulesExamples, AShareIsFormedInIntegersWithItsStrength) {
  const Pixels input = {0xFF0A0A0Au, 0xFF7E7E7Eu, 0xFF7E7E7Eu};
  Pixels full = input;
  std::vector<int32_t> errors = errors_for(3, KVO_KERNEL_STUCKI);
  ASSERT_EQ(kvoDiffuseLevels(full.data(), 3, 1, 0x010101, KVO_KERNEL_STUCKI,
                             0, KVO_FULL_STRENGTH, errors.data(), 0),
            3);
  EXPECT_EQ(full, (Pixels{0xFF000000u, 0xFFFFFFFFu, 0xFF000000u}));
  Pixels half = input;
  // The buffer still holds values of the first run; a run from start 0 must not depend on them.
  ASSERT_EQ(kvoDiffuseLevels(half.data(), 3, 1, 0x010101, KVO_KERNEL_STUCKI,
                             0, 128, errors.data(), 0),
            3);
  EXPECT_EQ(half, (Pixels{0xFF000000u, 0xFF000000u, 0xFFFFFFFFu}));
}

// Both runs give the same first row and differ in the second. Left to right, its first pixel is
// 128 + 46.9 and turns white, and the middle one falls to about 122.6 and turns black. Right to
// left, the last pixel comes first: 128 - 1.8 turns black and sends 7/16 of its error left, so the
// middle one turns white.
TEST(RulesExamples, SerpentineRowsRunRightToLeftMirrored) {
  const Pixels input = {0xFF606060u, 0xFF303030u, 0xFFC0C0C0u,
                        0xFF808080u, 0xFF808080u, 0xFF808080u};
  Pixels forward = input;
  std::vector<int32_t> errors = errors_for(3, KVO_KERNEL_FLOYD_STEINBERG);
  ASSERT_EQ(kvoDiffuseLevels(forward.data(), 3, 2, 0x010101,
                             KVO_KERNEL_FLOYD_STEINBERG, 0, 256, errors.data(),
                             0),
            6);
  EXPECT_EQ(forward, (Pixels{0xFF000000u, 0xFF000000u, 0xFFFFFFFFu,
                             0xFFFFFFFFu, 0xFF000000u, 0xFFFFFFFFu}));
  Pixels serpentine = input;
  ASSERT_EQ(kvoDiffuseLevels(serpentine.data(), 3, 2, 0x010101,
                             KVO_KERNEL_FLOYD_STEINBERG, KVO_SERPENTINE, 256,
                             errors.data(), 0),
            6);
  EXPECT_EQ(serpentine, (Pixels{0xFF000000u, 0xFF000000u, 0xFFFFFFFFu,
                                0xFFFFFFFFu, 0xFFFFFFFFu, 0xFF000000u}));
}

// The buffer as row 0 of the serpentine example's picture leaves it, laid
// out by hand: row 1's values at ((1 % 2) x 7 + x + 2) x 4 + lane.
TEST(RulesExamples, ARunResumesFromTheBuffer) {
  // Row 0 already holds its finished pixels, since the run starts at position 3, the first pixel
  // of row 1.
  const Pixels input = {0xFF000000u, 0xFF000000u, 0xFFFFFFFFu,
                        0xFF808080u, 0xFF808080u, 0xFF808080u};
  // The value 7602 is what row 0 really leaves and gives the forward result of the serpentine
  // example. The value 20000 turns the middle pixel white instead, which shows that the errors are
  // read from the buffer and not worked out again from the picture.
  for (const auto& [middle, row] :
       {std::pair{7602, Pixels{0xFFFFFFFFu, 0xFF000000u, 0xFFFFFFFFu}},
        std::pair{20000, Pixels{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFF000000u}}}) {
    std::vector<int32_t> errors = errors_for(3, KVO_KERNEL_FLOYD_STEINBERG);
    // Two rows of 3 pixels with a margin of 2 on either side, four lanes to a pixel.
    ASSERT_EQ(errors.size(), 2u * 7 * 4);
    // Errors in 1/256 of a byte step: 12000 is 46.875, the sum of 5/16 of 96 and 3/16 of 90.
    const int32_t arrived[3] = {12000, middle, -450};
    for (int x = 0; x < 3; ++x) {
      for (int lane = 0; lane < 3; ++lane) {
        errors[static_cast<size_t>((7 + x + 2) * 4 + lane)] = arrived[x];
      }
    }
    Pixels pixels = input;
    ASSERT_EQ(kvoDiffuseLevels(pixels.data(), 3, 2, 0x010101,
                               KVO_KERNEL_FLOYD_STEINBERG, 0, 256,
                               errors.data(), 3),
              6);
    EXPECT_EQ(Pixels(pixels.begin() + 3, pixels.end()), row) << middle;
  }
}

// On bytes, the second pixel gets 96 x 7/16 = 42 and reaches 138, so it turns white. In linear
// light the same grey passes on smaller shares, and none of the four pixels gets past the middle.
TEST(RulesExamples, LinearLightSharesTravelThroughTheTransfer) {
  Pixels bytes(4, 0xFF606060u);
  std::vector<int32_t> errors = errors_for(4, KVO_KERNEL_FLOYD_STEINBERG);
  ASSERT_EQ(kvoDiffuseLevels(bytes.data(), 4, 1, 0x010101,
                             KVO_KERNEL_FLOYD_STEINBERG, 0, 256, errors.data(),
                             0),
            4);
  EXPECT_EQ(bytes, (Pixels{0xFF000000u, 0xFFFFFFFFu, 0xFF000000u,
                           0xFF000000u}));
  Pixels linear(4, 0xFF606060u);
  ASSERT_EQ(kvoDiffuseLevels(linear.data(), 4, 1, 0x010101,
                             KVO_KERNEL_FLOYD_STEINBERG, KVO_LINEAR_LIGHT, 256,
                             errors.data(), 0),
            4);
  EXPECT_EQ(linear, Pixels(4, 0xFF000000u));
}

// Entries 1 and 2 are the same white, as the top byte of a palette entry does not count. The grey
// is expected at entry 2 and the exact white at entry 1, so the index cannot be worked out from
// the finished colour. The transparent pixel keeps its colour, and its index byte stays 0x77.
TEST(RulesExamples, TheIndexPlaneNamesTheEntryTheSearchGave) {
  const Pixels palette = {0x000000u, 0xFFFFFFu, 0xABFFFFFFu};
  Pixels pixels = {0xFF808080u, 0x00123456u, 0xFFFFFFFFu};
  std::vector<uint8_t> indices(3, 0x77);
  std::vector<int32_t> errors = errors_for(3, KVO_KERNEL_FLOYD_STEINBERG);
  ASSERT_EQ(kvoDiffusePalette(pixels.data(), 3, 1, palette.data(), 3,
                              KVO_KERNEL_FLOYD_STEINBERG, 0, 256,
                              indices.data(), errors.data(), 0),
            3);
  EXPECT_EQ(pixels, (Pixels{0xFFFFFFFFu, 0x00123456u, 0xFFFFFFFFu}));
  EXPECT_EQ(indices, (std::vector<uint8_t>{2, 0x77, 1}));
}

// The cut parts the nine black pixels from reds 10 to 90, with means 0 and 50. Refining moves 10
// and 20 to the dark entry (means about 3 and 60), then 30 as well: 60 / 12 = 5 and 390 / 6 = 65,
// or 0x41. After that no pixel changes sides.
TEST(RulesExamples, APaletteIsCutAtTheMedianThenRefined) {
  Pixels pixels(9, 0xFF000000u);
  for (uint32_t red = 10; red <= 90; red += 10) {
    pixels.push_back(0xFF000000u | red << 16);
  }
  uint32_t palette[2] = {};
  ASSERT_EQ(kvoBuildPalette(pixels.data(), 18, 1, 2, palette), 2);
  EXPECT_EQ(palette[0], 0x050000u);
  EXPECT_EQ(palette[1], 0x410000u);
}

// The same matrix gives the opposite picture to kvoMatrixDither: here a value is an offset added
// to the pixel, so 0 and 1 darken it and 2 and 3 lighten it.
TEST(RulesExamples, AnOrderedThresholdMovesGreysOntoBlackAndWhite) {
  const std::vector<int32_t> matrix = {0, 2, 3, 1};
  const Pixels palette = {0x000000u, 0xFFFFFFu};
  Pixels pixels(4, 0xFF808080u);
  std::vector<uint8_t> indices(4, 0xEE);
  ASSERT_EQ(kvoOrderedPalette(pixels.data(), 2, 2, palette.data(), 2,
                              matrix.data(), 2, 2, KVO_SPREAD_FROM_PALETTE,
                              indices.data(), 0),
            4);
  EXPECT_EQ(pixels,
            (Pixels{0xFF000000u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFF000000u}));
  EXPECT_EQ(indices, (std::vector<uint8_t>{0, 1, 1, 0}));
}

// Matrix value 1 of four at spread 100 gives ((1 + 0.5) / 4 - 0.5) x 100 = -12.5. Rounded to -13,
// it takes 13 to 0 and entry 0; rounded to -12, it would leave 1 and pick entry 1.
TEST(RulesExamples, AnOffsetRoundsHalvesAwayFromZero) {
  const std::vector<int32_t> matrix = {1, 3, 0, 2};
  const Pixels palette = {0x000000u, 0x010101u};
  Pixels pixels = {0xFF0D0D0Du};
  uint8_t index = 0xEE;
  ASSERT_EQ(kvoOrderedPalette(pixels.data(), 1, 1, palette.data(), 2,
                              matrix.data(), 2, 2, 100, &index, 0),
            1);
  EXPECT_EQ(pixels, Pixels{0xFF000000u});
  EXPECT_EQ(index, 0);
}

// Noise bytes FF, 00 and 80 at spread 200 move red by +100, green by -100 and blue by 0, giving
// 228, 28, 128. Its squared distance is 17897 to red and 20000 to grey, so red wins. At spread 0
// the grey matches entry 2 exactly.
TEST(RulesExamples, EachChannelTakesItsOwnNoiseByte) {
  const Pixels texture = {0x00FF0080u};
  const Pixels palette = {0xFF0000u, 0x0000FFu, 0x808080u};
  Pixels pixels = {0xFF808080u};
  uint8_t index = 0xEE;
  ASSERT_EQ(kvoBNoisePalette(pixels.data(), 1, 1, palette.data(), 3,
                             texture.data(), 1, 1, 200, &index, 0),
            1);
  EXPECT_EQ(pixels, Pixels{0xFFFF0000u});
  EXPECT_EQ(index, 0);
  Pixels plain = {0xFF808080u};
  ASSERT_EQ(kvoBNoisePalette(plain.data(), 1, 1, palette.data(), 3,
                             texture.data(), 1, 1, 0, &index, 0),
            1);
  EXPECT_EQ(plain, Pixels{0xFF808080u});
  EXPECT_EQ(index, 2);
}

// The pixel equals entry 0, so only noise can lead to entry 1. An equal offset on all three
// channels would still leave entry 0 nearer; red must rise against green and blue.
TEST(RulesExamples, TheRandomNoiseIsHashedFromSeedAndIndex) {
  const Pixels palette = {0x808080u, 0xA07070u};
  Pixels pixels = {0xFF808080u};
  uint8_t index = 0xEE;
  ASSERT_EQ(kvoRandomPalette(pixels.data(), 1, 1, palette.data(), 2, 1, 64,
                             &index, 0),
            1);
  EXPECT_EQ(pixels, Pixels{0xFFA07070u});
  EXPECT_EQ(index, 1);
}

// The derived spread is seen through its results: the same as spread 35, and
// not those of its neighbours 34 and 36, over a picture of every grey.
TEST(RulesExamples, TheDerivedSpreadIsTheMedianNearestDistance) {
  // The greys 0, 10, 30 and 60 have nearest neighbours 10, 10, 20 and 30 steps away, or 17.3,
  // 17.3, 34.6 and 52.0 over three channels. The upper of the two middle values, 34.6, rounds to
  // 35.
  const Pixels palette = {0x000000u, 0x0A0A0Au, 0x1E1E1Eu, 0x3C3C3Cu};
  Pixels greys;
  for (uint32_t v = 0; v < 256; ++v) {
    // Sixteen copies of 256 greys fill the 64 x 64 picture and meet different noise, so that a
    // spread one step off shows somewhere.
    for (int copy = 0; copy < 16; ++copy) greys.push_back(0xFF000000u | v * 0x010101u);
  }
  const auto dithered = [&](int32_t spread) {
    Pixels pixels = greys;
    // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda returns the
    // pixels. The seed is the same in every run, so only the spread can make a difference.
    EXPECT_EQ(kvoRandomPalette(pixels.data(), 64, 64, palette.data(), 4, 5,
                               spread, nullptr, 0),
              4096);
    return pixels;
  };
  const Pixels derived = dithered(KVO_SPREAD_FROM_PALETTE);
  EXPECT_EQ(derived, dithered(35));
  EXPECT_NE(derived, dithered(34));
  EXPECT_NE(derived, dithered(36));
}

}  // namespace
