/*
 * Checks matrix dithering from two sides: the threshold that build_matrix_thresholds holds for a
 * channel value, and the pixels that matrix_dither writes. With n steps and N matrix cells, a
 * value v whose lower level has index `lower` gets the threshold v * (n * N + 1) / 256 - lower *
 * N, and goes to its upper level where the matrix cell is less than that. The picture tests go
 * through dither_once, which makes one uninterrupted call from pixel 0; the threshold tests
 * compare with closed_form_threshold in 64 bits and, where it holds, with threshold_in_32_bits.
 */
#include "reduce/matrix_dither.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <vector>

#include "frame/pixel_channels.h"
#include "kvoDither.h"
#include "reduce/threshold_references.h"
#include "support/scripted_ticks.h"
#include "support/test_pictures.h"

namespace kvo {
namespace {

using test::closed_form_threshold;
using test::frozen_ticks;

// Opaque grey: the multiplication copies v into all three channels, so 128 gives 0xFF808080. v
// must be at most 255, or one channel would carry into the next.
uint32_t grey(uint32_t v) { return 0xFF000000u | v * 0x010101u; }

// The same value in the 32-bit arithmetic that holds while n * N stays
// within 8,421,503; beyond it, the product wraps as 32-bit hardware does.
int32_t threshold_in_32_bits(int n, int v, int lower, int32_t cells) {
  // The limit comes from the largest v: 255 * (8,421,503 + 1) = 2,147,483,520 still fits in an
  // int32_t, and one more cell step would not.
  const uint32_t scale =
      static_cast<uint32_t>(n) * static_cast<uint32_t>(cells) + 1;
  // Multiplying unsigned makes the wrap well defined where a signed overflow would not be; the
  // product becomes signed again before the division, so a wrapped one is divided as a negative
  // number.
  const auto product = static_cast<int32_t>(static_cast<uint32_t>(v) * scale);
  return static_cast<int32_t>(static_cast<uint32_t>(product / 256) -
                              static_cast<uint32_t>(lower) *
                                  static_cast<uint32_t>(cells));
}

// Takes the pixels by value, so the caller's input stays as it was for comparison. A wrong return
// value is reported without ending the test, and the pixels are returned all the same.
std::vector<uint32_t> dither_once(std::vector<uint32_t> pixels, int32_t width,
                                  int32_t height,
                                  const std::vector<int32_t>& matrix,
                                  int32_t matrix_width, int32_t matrix_height,
                                  uint32_t levels) {
  // With the clock standing still the call is not cut short, so it must report the whole picture,
  // width * height, as done.
  auto ticks = frozen_ticks();
  EXPECT_EQ(
      matrix_dither(pixels.data(), width, height, matrix.data(), matrix_width,
                    matrix_height, levels, 0, ticks.source(),
                    heap_working_memory()),
      width * height);
  return pixels;
}

// A range of grey values, both ends included, that share one threshold, with the cells of a 2 x 2
// tile that go up for it.
struct TwoByTwoRow {
  uint32_t first_v;
  uint32_t last_v;
  int64_t threshold;
  std::vector<bool> up;  // top-left, top-right, bottom-left, bottom-right
};

// GoogleTest finds this by the argument's namespace and uses it to name the parameter in messages;
// without it the struct would be shown as raw bytes.
void PrintTo(const TwoByTwoRow& c, std::ostream* os) {
  *os << "v " << c.first_v << " to " << c.last_v;
}

class MatrixTwoByTwo : public testing::TestWithParam<TwoByTwoRow> {};

TEST_P(MatrixTwoByTwo, SendsUpTheCellsBelowTheThreshold) {
  const TwoByTwoRow& row = GetParam();
  const std::vector<int32_t> matrix = {0, 2, 3, 1};
  // One step and four cells make the threshold v * 5 / 256, as the lower index is 0 for every v
  // from 1 to 254.
  const ChannelThresholds thresholds =
      build_matrix_thresholds(build_level_table(1), 4);
  for (uint32_t v = row.first_v; v <= row.last_v; ++v) {
    EXPECT_EQ(thresholds.choices[v].limit, row.threshold) << "v " << v;
    std::vector<uint32_t> expected;
    for (const bool up : row.up) expected.push_back(grey(up ? 255 : 0));
    EXPECT_EQ(dither_once(std::vector<uint32_t>(4, grey(v)), 2, 2, matrix, 2, 2,
                          0x010101u),
              expected)
        << "v " << v;
  }
}

// The ranges break where v * 5 passes a multiple of 256: 51 * 5 = 255 gives 0 and 52 * 5 = 260
// gives 1. At threshold 2 the cells holding 0 and 1 go up, which are top-left and bottom-right. 0
// and 255 are left out because they are levels themselves.
INSTANTIATE_TEST_SUITE_P(
    Example, MatrixTwoByTwo,
    testing::Values(TwoByTwoRow{1, 51, 0, {false, false, false, false}},
                    TwoByTwoRow{52, 102, 1, {true, false, false, false}},
                    TwoByTwoRow{103, 153, 2, {true, false, false, true}},
                    TwoByTwoRow{154, 204, 3, {true, true, false, true}},
                    TwoByTwoRow{205, 254, 4, {true, true, true, true}}));

TEST(MatrixDither, LevelsStayWhateverTheMatrix) {
  const std::vector<int32_t> matrix = {0, 2, 3, 1};
  for (const uint32_t v : {0u, 255u}) {
    EXPECT_EQ(dither_once(std::vector<uint32_t>(4, grey(v)), 2, 2, matrix, 2, 2,
                          0x010101u),
              std::vector<uint32_t>(4, grey(v)));
  }
}

struct BayerCase {
  uint32_t v;
  int64_t threshold;
  uint32_t lower_value;
  uint32_t upper_value;
};

void PrintTo(const BayerCase& c, std::ostream* os) { *os << "v " << c.v; }

class MatrixBayer : public testing::TestWithParam<BayerCase> {};

TEST_P(MatrixBayer, SendsUpThresholdCellsOfEverySixteen) {
  const BayerCase& c = GetParam();
  // Holds each of 0 to 15 once, so exactly t cells lie below a threshold t from 0 to 16. That lets
  // the test count pixels instead of listing them.
  const std::vector<int32_t> bayer = {0, 8,  2, 10, 12, 4, 14, 6,
                                      3, 11, 1, 9,  15, 7, 13, 5};
  EXPECT_EQ(
      build_matrix_thresholds(build_level_table(2), 16).choices[c.v].limit,
      c.threshold);
  // Two tiles each way: every tile holds max(0, threshold) upper values.
  const std::vector<uint32_t> out = dither_once(
      std::vector<uint32_t>(64, grey(c.v)), 8, 8, bayer, 4, 4, 0x020202u);
  const auto up = std::count(out.begin(), out.end(), grey(c.upper_value));
  const auto down = std::count(out.begin(), out.end(), grey(c.lower_value));
  EXPECT_EQ(up, 4 * std::max<int64_t>(0, c.threshold));
  // Together the two counts must cover the picture, so a pixel of any third colour fails here. For
  // v 64 the threshold is 64 * 33 / 256 = 8, which gives 32 up and 32 down.
  EXPECT_EQ(up + down, 64);
}

INSTANTIATE_TEST_SUITE_P(
    Example, MatrixBayer,
    testing::Values(BayerCase{7, 0, 0, 128}, BayerCase{8, 1, 0, 128},
                    BayerCase{64, 8, 0, 128}, BayerCase{127, 16, 0, 128},
                    // Lower index 1: 129 * 33 / 256 - 16 = 0.
                    BayerCase{129, 0, 128, 255}, BayerCase{135, 1, 128, 255},
                    BayerCase{192, 8, 128, 255}, BayerCase{254, 16, 128, 255}));

// With one step and one cell the threshold is v * 2 / 256: 0 for 127, which stays down, and 1 for
// 128, which is above the cell's 0 and goes up.
TEST(MatrixDither, OneCellOfZeroRoundsAt128) {
  std::vector<uint32_t> ramp(256);
  for (uint32_t v = 0; v < 256; ++v) ramp[v] = grey(v);
  const std::vector<uint32_t> out =
      dither_once(ramp, 256, 1, {0}, 1, 1, 0x010101u);
  for (uint32_t v = 1; v < 255; ++v) {
    EXPECT_EQ(out[v], grey(v >= 128 ? 255 : 0)) << "v " << v;
  }
}

TEST(MatrixDither, OneValueGivesEachChannelItsOwnThreshold) {
  // 100 with one cell of 0: one step stays 0, two steps go up to 128, four
  // steps stay at 64.
  EXPECT_EQ(dither_once({grey(100)}, 1, 1, {0}, 1, 1, 0x010204u),
            std::vector<uint32_t>{0xFF008040u});
}

// Thresholds agree with the closed form (held at INT32_MIN below it, which
// only values on a level reach) for every step count, value
// and cell count, never exceed N (nor fall below -N between two levels), and
// within 8,421,503 equal the 32-bit arithmetic bit for bit.
TEST(MatrixThresholds, MatchTheClosedFormForEveryCellCount) {
  // 33025 is the largest cell count that stays within the 32-bit limit at 255 steps (8,421,375).
  // 65536 crosses it between 128 and 129 steps, so both sides are met.
  for (const int64_t cells :
       {int64_t{1}, int64_t{4}, int64_t{15}, int64_t{16}, int64_t{64},
        int64_t{256}, int64_t{33025}, int64_t{65536}, int64_t{1} << 24,
        int64_t{INT32_MAX}}) {
    for (int n = 0; n <= 255; ++n) {
      const LevelTable table = build_level_table(n);
      const ChannelThresholds thresholds =
          build_matrix_thresholds(table, cells);
      for (int v = 0; v < 256; ++v) {
        const int lower = level_bracket(table, v).lower;
        const int64_t threshold =
            thresholds.choices[static_cast<unsigned>(v)].limit;
        ASSERT_EQ(threshold,
                  std::max<int64_t>(INT32_MIN,
                                    closed_form_threshold(n, v, lower, cells)))
            << "n " << n << " v " << v << " N " << cells;
        ASSERT_LE(threshold, cells) << "n " << n << " v " << v;
        if (level_bracket(table, v).upper != lower) {
          ASSERT_GE(threshold, -cells) << "n " << n << " v " << v;
        }
        // `cells` is 64 bits wide, so this product cannot overflow even for INT32_MAX cells and
        // 255 steps.
        if (n * cells <= 8421503) {
          ASSERT_EQ(threshold, threshold_in_32_bits(
                                   n, v, lower, static_cast<int32_t>(cells)))
              << "n " << n << " v " << v << " N " << cells;
        }
      }
    }
  }
}

// The lowest threshold of any value strictly between two levels; on a level
// the threshold has no effect, as both choices are the level itself.
int64_t lowest_threshold(int n, int64_t cells) {
  const LevelTable table = build_level_table(n);
  const ChannelThresholds thresholds = build_matrix_thresholds(table, cells);
  // Starts from the highest threshold possible, which is also the answer when no value lies
  // between two levels, as with 255 steps.
  int64_t lowest = cells;
  for (int v = 0; v < 256; ++v) {
    const LevelBracket bracket = level_bracket(table, v);
    if (bracket.lower == bracket.upper) continue;
    lowest = std::min<int64_t>(
        lowest, thresholds.choices[static_cast<unsigned>(v)].limit);
  }
  return lowest;
}

TEST(MatrixThresholds, DipBelowZeroJustAboveALevelOnlyForLargerMatrices) {
  // For example v 236, just above level 12 at 235: 236 * 833 / 256 = 767, less 12 * 64 = 768, is
  // -1. Even a cell of 0 then stays down.
  EXPECT_EQ(lowest_threshold(13, 64), -1);
  EXPECT_EQ(lowest_threshold(31, 256), -7);
  for (int n = 1; n <= 8; ++n) {
    EXPECT_EQ(lowest_threshold(n, 4), 0) << "n " << n;
    EXPECT_EQ(lowest_threshold(n, 16), 0) << "n " << n;
  }
}

// A 256 x 256 matrix with 200 steps: 200 * 65536 is past 8,421,503, where
// 32-bit arithmetic would wrap. Column v of the picture holds grey v; matrix
// row 0 holds threshold - 1 under it (goes up), row 1 the threshold itself
// (stays down).
TEST(MatrixDither, PastTheThirtyTwoBitLimitThresholdsFollowTheFormula) {
  constexpr int32_t kSide = 256;
  constexpr int64_t kCells = int64_t{kSide} * kSide;
  const LevelTable table = build_level_table(200);
  // The picture is only two rows high, so just the first two matrix rows are used. The matrix
  // still needs all 256 rows, because its full cell count sets the thresholds.
  std::vector<int32_t> matrix(static_cast<size_t>(kCells), INT32_MAX);
  std::vector<uint32_t> pixels(2 * kSide);
  int wrapped = 0;
  for (int v = 0; v < 256; ++v) {
    const int lower = level_bracket(table, v).lower;
    const int64_t threshold = closed_form_threshold(200, v, lower, kCells);
    matrix[static_cast<size_t>(v)] = static_cast<int32_t>(threshold - 1);
    matrix[static_cast<size_t>(kSide + v)] = static_cast<int32_t>(threshold);
    pixels[static_cast<size_t>(v)] = grey(static_cast<uint32_t>(v));
    pixels[static_cast<size_t>(kSide + v)] = grey(static_cast<uint32_t>(v));
    // The product v * 13,107,201 still fits at v 163 (2,136,473,763) and passes INT32_MAX at 164
    // (2,149,580,964). Counting the differences proves that the picture below really reaches
    // values where the two arithmetics part.
    if (threshold_in_32_bits(200, v, lower, static_cast<int32_t>(kCells)) !=
        threshold) {
      ++wrapped;
    }
  }
  // Wrapping 32-bit arithmetic would give other thresholds for these values.
  EXPECT_GT(wrapped, 0);

  const std::vector<uint32_t> out =
      dither_once(pixels, kSide, 2, matrix, kSide, kSide, 0xC8C8C8u);
  for (int v = 0; v < 256; ++v) {
    const LevelBracket bracket = level_bracket(table, v);
    // Where v is itself a level, upper and lower are the same, so both rows expect v there
    // whatever the cell holds.
    EXPECT_EQ(out[static_cast<size_t>(v)], grey(table.entries[bracket.upper]))
        << "v " << v;
    EXPECT_EQ(out[static_cast<size_t>(kSide + v)],
              grey(table.entries[bracket.lower]))
        << "v " << v;
  }
}

// A threshold is at most N, here 3 * 2 = 6, and going up needs a cell strictly below it. Cells of
// 6 or more therefore never send a channel up, not even 6 itself.
TEST(MatrixDither, ValuesOfNOrMoreKeepEveryChannelAtItsLowerLevel) {
  // The width of 16 is no multiple of the matrix width of 3, so the last tile in each row is cut
  // off.
  const std::vector<uint32_t> input = test::random_argb(16, 4, 15, 0);
  const LevelTables tables = build_level_tables(0x050709u);
  const std::vector<uint32_t> out =
      dither_once(input, 16, 4, {6, 7, 6, 100, 6, INT32_MAX}, 3, 2, 0x050709u);
  for (size_t i = 0; i < input.size(); ++i) {
    const uint32_t pixel = input[i];
    const auto lower_of = [](const LevelTable& table, int v) {
      return table.entries[level_bracket(table, v).lower];
    };
    EXPECT_EQ(out[i], with_channels(pixel, lower_of(tables.red, red_of(pixel)),
                                    lower_of(tables.green, green_of(pixel)),
                                    lower_of(tables.blue, blue_of(pixel))))
        << "pixel " << i;
  }
}

}  // namespace
}  // namespace kvo
