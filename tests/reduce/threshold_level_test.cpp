#include "reduce/threshold_level.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

namespace kvo {
namespace {

struct ThresholdCase {
  int steps;
  int v;
  int upper_count;  // noise 0 to upper_count - 1 choose the upper level
  int lower_value;
  int upper_value;
};

void PrintTo(const ThresholdCase& c, std::ostream* os) {
  *os << c.steps << " steps, v " << c.v;
}

class ThresholdLevelWorked : public testing::TestWithParam<ThresholdCase> {};

TEST_P(ThresholdLevelWorked, ChoosesTheUpperLevelForTheLowNoiseValues) {
  const ThresholdCase& c = GetParam();
  const LevelTable table = build_level_table(c.steps);
  const ThresholdTable precomputed = build_threshold_table(table);
  for (int noise = 0; noise < 256; ++noise) {
    const int expected = noise < c.upper_count ? c.upper_value : c.lower_value;
    EXPECT_EQ(threshold_level(table, noise_scale(table), c.v, noise), expected)
        << "noise " << noise;
    EXPECT_EQ(threshold_choice(precomputed, c.v, noise), expected)
        << "noise " << noise;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Examples, ThresholdLevelWorked,
    testing::Values(
        ThresholdCase{1, 1, 1, 0, 255}, ThresholdCase{1, 64, 64, 0, 255},
        ThresholdCase{1, 128, 128, 0, 255}, ThresholdCase{1, 129, 130, 0, 255},
        // Noise 255 alone sends 254 down.
        ThresholdCase{1, 254, 255, 0, 255}, ThresholdCase{2, 64, 128, 0, 128},
        // A level stays itself whatever the noise.
        ThresholdCase{2, 128, 0, 128, 128},
        ThresholdCase{2, 200, 144, 128, 255},
        ThresholdCase{4, 100, 143, 64, 128}));

TEST(NoiseScale, IsTheStepOver256) {
  EXPECT_EQ(noise_scale(build_level_table(1)), 0.99609375);
  EXPECT_EQ(noise_scale(build_level_table(2)), 0.498046875);
  EXPECT_EQ(noise_scale(build_level_table(4)), 0.2490234375);
  EXPECT_EQ(noise_scale(build_level_table(0)), 10.0);
}

// The double rule, the whole-number form 255 * noise < 128 * n * (2d - 1)
// with d = v - lower level, and the precomputed table agree on every step
// count, channel value and noise value. With 0 steps the whole-number form
// does not apply (there is no step of 255 / n), and both levels are 0.
TEST(ThresholdLevel, DoubleRuleEqualsTheWholeNumberFormEverywhere) {
  for (int n = 0; n <= 255; ++n) {
    const LevelTable table = build_level_table(n);
    const double scale = noise_scale(table);
    const ThresholdTable precomputed = build_threshold_table(table);
    for (int v = 0; v < 256; ++v) {
      const LevelBracket bracket = level_bracket(table, v);
      const int lower = table.entries[bracket.lower];
      const int upper = table.entries[bracket.upper];
      const int d = v - lower;
      for (int noise = 0; noise < 256; ++noise) {
        const int by_double = threshold_level(table, scale, v, noise);
        const int expected =
            n == 0 ? 0 : (255 * noise < 128 * n * (2 * d - 1) ? upper : lower);
        ASSERT_EQ(by_double, expected)
            << "n " << n << " v " << v << " noise " << noise;
        ASSERT_EQ(threshold_choice(precomputed, v, noise), by_double)
            << "n " << n << " v " << v << " noise " << noise;
      }
    }
  }
}

TEST(ThresholdTables, BuildsEachChannelFromItsOwnTable) {
  const ThresholdTables tables =
      build_threshold_tables(build_level_tables(0x010204u));
  // v = 100 with noise 100: one step goes down, two steps go up to 128, four
  // steps (64 below, 128 above; up for noise 0 to 142) go up to 128.
  EXPECT_EQ(threshold_choice(tables.red, 100, 100), 0);
  EXPECT_EQ(threshold_choice(tables.green, 100, 100), 128);
  EXPECT_EQ(threshold_choice(tables.blue, 100, 100), 128);
}

}  // namespace
}  // namespace kvo
