/*
 * Checks the integer arithmetic that turns thresholds into channel offsets, using results worked
 * by hand and the floating-point model. The cases follow the calculation from rounding, through
 * offsets and packed steps, to the noise hash and the spread taken from a palette. Hash and spread
 * are also compared with the model, so a mistake would have to be made in both to pass.
 */
#include "palette/threshold_offsets.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "palette/threshold_model.h"

namespace kvo {
namespace {

TEST(ThresholdOffsets, OffsetsRoundHalvesAwayFromZero) {
  struct Case {
    double x;
    int32_t offset;
  };
  for (const Case c : {Case{0.5, 1}, Case{-0.5, -1}, Case{0.49, 0},
                       Case{-0.49, 0}, Case{-127.5, -128}, Case{2.5, 3}}) {
    EXPECT_EQ(rounded_offset(c.x), c.offset) << c.x;
  }
}

// The extremes of every threshold: t stays strictly inside 0 .. 1, so even
// at spread 255 the offset lies within -127 .. 127, and the one-cell matrix
// has no offset at all.
TEST(ThresholdOffsets, ThresholdsSpanTheSpreadAboutTheCentre) {
  EXPECT_EQ(byte_offset(0, 255), -127);
  EXPECT_EQ(byte_offset(255, 255), 127);
  EXPECT_EQ(byte_offset(127, 255), 0);  // 255 * -0.5 / 256
  EXPECT_EQ(byte_offset(128, 255), 0);
  EXPECT_EQ(byte_offset(200, 0), 0);
  // The single cell has t = 0.5, the centre, so the spread is multiplied by 0.
  EXPECT_EQ(matrix_offset(0, 1, 255), 0);
  EXPECT_EQ(matrix_offset(0, 1 << 30, 255), -127);
  // The product is just below 127.5, so it rounds to 127; a t of exactly 1 would give 128.
  EXPECT_EQ(matrix_offset((1 << 30) - 1, 1 << 30, 255), 127);
  // Values outside 0 .. N - 1 are held to the ends.
  EXPECT_EQ(matrix_offset(-9, 4, 100), matrix_offset(0, 4, 100));
  // Both are held to cell 3: 100 * (0.875 - 0.5) = 37.5, which rounds to 38.
  EXPECT_EQ(matrix_offset(INT32_MAX, 4, 100), matrix_offset(3, 4, 100));
  EXPECT_EQ(matrix_offset(1, 4, 100), -13);  // 100 * (0.375 - 0.5) = -12.5
}

// Positive offsets go into up and negative ones, as magnitudes, into down, each in its channel's
// byte: 40 is 0x28, in the red byte of up and the green byte of down.
TEST(ThresholdOffsets, TheStepsOfAnOffsetAreItsHeldSum) {
  const ChannelSteps steps = channel_steps(40, -40, 0);
  EXPECT_EQ(steps.up, 0x280000u);
  EXPECT_EQ(steps.down, 0x002800u);
}

// The large seed and index make the 32-bit sum wrap in some pairs, and both sides must wrap alike.
TEST(ThresholdOffsets, TheNoiseHashIsLowbias32OfIndexPlusTheMixedSeed) {
  EXPECT_EQ(mix_bits(0), 0u);
  for (const uint32_t seed : {0u, 1u, 0xFFFFFFFFu}) {
    for (const uint32_t index : {0u, 1u, 1000u, 0x7FFFFFFEu}) {
      EXPECT_EQ(pixel_noise(seed, index),
                test::model_lowbias32(index + test::model_lowbias32(seed)));
    }
  }
}

struct SpreadCase {
  const char* name;
  std::vector<uint32_t> palette;
  int32_t spread;
};

// Each expected value is asked of the model as well, so the table checks both calculations.
TEST(ThresholdOffsets, TheSpreadFromAPaletteIsTheMedianNearestDistance) {
  const std::vector<SpreadCase> cases = {
      {"one colour", {0x123456u}, 0},
      {"one colour twice, top bytes apart", {0x123456u, 0xFF123456u}, 0},
      {"black and white: 441.7, held to 255", {0x000000u, 0xFFFFFFu}, 255},
      {"greys 0, 10, 30, 60: nearest 10, 10, 20, 30",
       {0x000000u, 0x0A0A0Au, 0x1E1E1Eu, 0x3C3C3Cu},
       35},  // element 2 of 17.3, 17.3, 34.6, 52.0
      {"a duplicate counts once",
       {0x000000u, 0x0A0A0Au, 0x0A0A0Au, 0x1E1E1Eu, 0x3C3C3Cu},
       35},
  };
  for (const SpreadCase& c : cases) {
    EXPECT_EQ(spread_from_palette(c.palette.data(),
                                  static_cast<int32_t>(c.palette.size())),
              c.spread)
        << c.name;
    EXPECT_EQ(test::model_spread_from_palette(c.palette), c.spread) << c.name;
  }
}

}  // namespace
}  // namespace kvo
