#include "reduce/matrix_dither.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <vector>

#include "frame/pixel_channels.h"
#include "kvoDither.h"
#include "support/scripted_ticks.h"
#include "support/test_pictures.h"

namespace kvo {
namespace {

using test::frozen_ticks;
using test::row_by_row_ticks;
using test::ScriptedTicks;

uint32_t grey(uint32_t v) { return 0xFF000000u | v * 0x010101u; }

// The threshold in its closed form, N * (v * n / 256 - lower) + v / 256 with
// the fraction dropped toward minus infinity, in exact whole numbers.
int64_t closed_form_threshold(int n, int v, int lower, int64_t cells) {
  const int64_t numerator = cells * (v * n - 256 * lower) + v;
  return numerator >= 0 ? numerator / 256 : -((-numerator + 255) / 256);
}

// The same value in the 32-bit arithmetic that holds while n * N stays
// within 8,421,503; beyond it, the product wraps as 32-bit hardware does.
int32_t threshold_in_32_bits(int n, int v, int lower, int32_t cells) {
  const uint32_t scale =
      static_cast<uint32_t>(n) * static_cast<uint32_t>(cells) + 1;
  const auto product = static_cast<int32_t>(static_cast<uint32_t>(v) * scale);
  return static_cast<int32_t>(static_cast<uint32_t>(product / 256) -
                              static_cast<uint32_t>(lower) *
                                  static_cast<uint32_t>(cells));
}

std::vector<uint32_t> dither_once(std::vector<uint32_t> pixels, int32_t width,
                                  int32_t height,
                                  const std::vector<int32_t>& matrix,
                                  int32_t matrix_width, int32_t matrix_height,
                                  uint32_t levels) {
  auto ticks = frozen_ticks();
  EXPECT_EQ(
      matrix_dither(pixels.data(), width, height, matrix.data(), matrix_width,
                    matrix_height, levels, 0, ticks.source()),
      width * height);
  return pixels;
}

struct TwoByTwoRow {
  uint32_t first_v;
  uint32_t last_v;
  int64_t threshold;
  std::vector<bool> up;  // top-left, top-right, bottom-left, bottom-right
};

void PrintTo(const TwoByTwoRow& c, std::ostream* os) {
  *os << "v " << c.first_v << " to " << c.last_v;
}

class MatrixTwoByTwo : public testing::TestWithParam<TwoByTwoRow> {};

TEST_P(MatrixTwoByTwo, SendsUpTheCellsBelowTheThreshold) {
  const TwoByTwoRow& row = GetParam();
  const std::vector<int32_t> matrix = {0, 2, 3, 1};
  const MatrixThresholds thresholds =
      build_matrix_thresholds(build_level_table(1), 4);
  for (uint32_t v = row.first_v; v <= row.last_v; ++v) {
    EXPECT_EQ(thresholds.choices[v].threshold, row.threshold) << "v " << v;
    std::vector<uint32_t> expected;
    for (const bool up : row.up) expected.push_back(grey(up ? 255 : 0));
    EXPECT_EQ(dither_once(std::vector<uint32_t>(4, grey(v)), 2, 2, matrix, 2, 2,
                          0x010101u),
              expected)
        << "v " << v;
  }
}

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
  const std::vector<int32_t> bayer = {0, 8,  2, 10, 12, 4, 14, 6,
                                      3, 11, 1, 9,  15, 7, 13, 5};
  EXPECT_EQ(
      build_matrix_thresholds(build_level_table(2), 16).choices[c.v].threshold,
      c.threshold);
  // Two tiles each way: every tile holds max(0, threshold) upper values.
  const std::vector<uint32_t> out = dither_once(
      std::vector<uint32_t>(64, grey(c.v)), 8, 8, bayer, 4, 4, 0x020202u);
  const auto up = std::count(out.begin(), out.end(), grey(c.upper_value));
  const auto down = std::count(out.begin(), out.end(), grey(c.lower_value));
  EXPECT_EQ(up, 4 * std::max<int64_t>(0, c.threshold));
  EXPECT_EQ(up + down, 64);
}

INSTANTIATE_TEST_SUITE_P(
    Example, MatrixBayer,
    testing::Values(BayerCase{7, 0, 0, 128}, BayerCase{8, 1, 0, 128},
                    BayerCase{64, 8, 0, 128}, BayerCase{127, 16, 0, 128},
                    // Lower index 1: 129 * 33 / 256 - 16 = 0.
                    BayerCase{129, 0, 128, 255}, BayerCase{135, 1, 128, 255},
                    BayerCase{192, 8, 128, 255}, BayerCase{254, 16, 128, 255}));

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

// 64-bit thresholds agree with the closed form for every step count, value
// and cell count, never exceed N (nor fall below -N between two levels), and
// within 8,421,503 equal the 32-bit arithmetic bit for bit.
TEST(MatrixThresholds, MatchTheClosedFormForEveryCellCount) {
  for (const int64_t cells :
       {int64_t{1}, int64_t{4}, int64_t{15}, int64_t{16}, int64_t{64},
        int64_t{256}, int64_t{33025}, int64_t{65536}, int64_t{1} << 24,
        int64_t{INT32_MAX}}) {
    for (int n = 0; n <= 255; ++n) {
      const LevelTable table = build_level_table(n);
      const MatrixThresholds thresholds = build_matrix_thresholds(table, cells);
      for (int v = 0; v < 256; ++v) {
        const int lower = level_bracket(table, v).lower;
        const int64_t threshold =
            thresholds.choices[static_cast<unsigned>(v)].threshold;
        ASSERT_EQ(threshold, closed_form_threshold(n, v, lower, cells))
            << "n " << n << " v " << v << " N " << cells;
        ASSERT_LE(threshold, cells) << "n " << n << " v " << v;
        if (level_bracket(table, v).upper != lower) {
          ASSERT_GE(threshold, -cells) << "n " << n << " v " << v;
        }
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
  const MatrixThresholds thresholds = build_matrix_thresholds(table, cells);
  int64_t lowest = cells;
  for (int v = 0; v < 256; ++v) {
    const LevelBracket bracket = level_bracket(table, v);
    if (bracket.lower == bracket.upper) continue;
    lowest = std::min(lowest,
                      thresholds.choices[static_cast<unsigned>(v)].threshold);
  }
  return lowest;
}

TEST(MatrixThresholds, DipBelowZeroJustAboveALevelOnlyForLargerMatrices) {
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
    EXPECT_EQ(out[static_cast<size_t>(v)], grey(table.entries[bracket.upper]))
        << "v " << v;
    EXPECT_EQ(out[static_cast<size_t>(kSide + v)],
              grey(table.entries[bracket.lower]))
        << "v " << v;
  }
}

// The picture as the dither must leave it, pixel by pixel from `start`, with
// the closed-form threshold and the matrix value under each pixel.
std::vector<uint32_t> expected_dither(std::vector<uint32_t> pixels,
                                      int32_t width,
                                      const std::vector<int32_t>& matrix,
                                      int32_t matrix_width,
                                      int32_t matrix_height, uint32_t levels,
                                      int32_t start) {
  const LevelTables tables = build_level_tables(levels);
  const int64_t cells = int64_t{matrix_width} * matrix_height;
  const auto level = [cells](const LevelTable& table, int v, int32_t m) {
    const LevelBracket bracket = level_bracket(table, v);
    const bool up =
        m < closed_form_threshold(table.steps, v, bracket.lower, cells);
    return table.entries[up ? bracket.upper : bracket.lower];
  };
  for (size_t i = static_cast<size_t>(start); i < pixels.size(); ++i) {
    const uint32_t pixel = pixels[i];
    if (is_transparent(pixel)) continue;
    const auto x = static_cast<int32_t>(i) % width;
    const auto y = static_cast<int32_t>(i) / width;
    const int32_t m = matrix[static_cast<size_t>(
        x % matrix_width + matrix_width * (y % matrix_height))];
    pixels[i] = with_channels(pixel, level(tables.red, red_of(pixel), m),
                              level(tables.green, green_of(pixel), m),
                              level(tables.blue, blue_of(pixel), m));
  }
  return pixels;
}

std::vector<int32_t> random_matrix(int32_t width, int32_t height,
                                   uint32_t seed) {
  std::mt19937 generator(seed);
  const int32_t cells = width * height;
  // Values from -2 to N + 1, so cells that never or always go up occur too.
  std::uniform_int_distribution<int32_t> value(-2, cells + 1);
  std::vector<int32_t> matrix(static_cast<size_t>(cells));
  for (int32_t& m : matrix) m = value(generator);
  return matrix;
}

struct TilingCase {
  int32_t matrix_width;
  int32_t matrix_height;
  int32_t start;
};

void PrintTo(const TilingCase& c, std::ostream* os) {
  *os << c.matrix_width << " x " << c.matrix_height << " from " << c.start;
}

class MatrixTiling : public testing::TestWithParam<TilingCase> {};

TEST_P(MatrixTiling, TilesFromTheTopLeftAndResumesMidRow) {
  const TilingCase& c = GetParam();
  constexpr int32_t kWidth = 7;
  constexpr int32_t kHeight = 6;
  const std::vector<uint32_t> input = test::random_argb(kWidth, kHeight, 13);
  const std::vector<int32_t> matrix =
      random_matrix(c.matrix_width, c.matrix_height, 14);
  const std::vector<uint32_t> expected =
      expected_dither(input, kWidth, matrix, c.matrix_width, c.matrix_height,
                      0x030507u, c.start);

  std::vector<uint32_t> whole = input;
  auto once = frozen_ticks();
  EXPECT_EQ(matrix_dither(whole.data(), kWidth, kHeight, matrix.data(),
                          c.matrix_width, c.matrix_height, 0x030507u, c.start,
                          once.source()),
            kWidth * kHeight);
  EXPECT_EQ(whole, expected);

  std::vector<uint32_t> sliced = input;
  auto per_row = row_by_row_ticks();
  for (int32_t next = c.start; next < kWidth * kHeight;) {
    next = matrix_dither(sliced.data(), kWidth, kHeight, matrix.data(),
                         c.matrix_width, c.matrix_height, 0x030507u, next,
                         per_row.source());
    ASSERT_GT(next, 0);
  }
  EXPECT_EQ(sliced, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, MatrixTiling,
    testing::Values(TilingCase{1, 1, 0}, TilingCase{1, 1, 10},
                    TilingCase{3, 5, 0}, TilingCase{3, 5, 17},
                    TilingCase{2, 3, 0}, TilingCase{2, 3, 24},
                    // Larger than the picture: only its top-left is read.
                    TilingCase{11, 9, 0}, TilingCase{11, 9, 40}));

TEST(MatrixDither, TransparentPixelsStayAndNoStepsGiveBlack) {
  const std::vector<uint32_t> out =
      dither_once({0x00123456u, 0x7F123456u, 0xFFFFFFFFu, 0x00FFFFFFu}, 4, 1,
                  {-5, 0}, 2, 1, 0u);
  EXPECT_EQ(out, (std::vector<uint32_t>{0x00123456u, 0x7F000000u, 0xFF000000u,
                                        0x00FFFFFFu}));
}

TEST(MatrixDither, ValuesOfNOrMoreKeepEveryChannelAtItsLowerLevel) {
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

TEST(MatrixDither, TheExportDithersLikeTheCore) {
  const std::vector<uint32_t> input = test::random_argb(10, 4, 16);
  const std::vector<int32_t> matrix = random_matrix(4, 4, 17);
  std::vector<uint32_t> by_export = input;
  EXPECT_EQ(kvoMatrixDither(by_export.data(), 10, 4, matrix.data(), 4, 4,
                            0x020304u, 0),
            40);
  EXPECT_EQ(by_export, expected_dither(input, 10, matrix, 4, 4, 0x020304u, 0));
}

struct Refusal {
  int32_t width;
  int32_t height;
  int32_t matrix_width;
  int32_t matrix_height;
  int32_t start;
  bool null_pixels;
  bool null_matrix;
};

void PrintTo(const Refusal& c, std::ostream* os) {
  *os << c.width << " x " << c.height << ", matrix " << c.matrix_width << " x "
      << c.matrix_height << " from " << c.start
      << (c.null_pixels ? ", null pixels" : "")
      << (c.null_matrix ? ", null matrix" : "");
}

class MatrixRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(MatrixRefusal, ReturnsZeroAndLeavesThePicture) {
  const Refusal& c = GetParam();
  const std::vector<uint32_t> input = test::random_argb(4, 4, 18);
  std::vector<uint32_t> pixels = input;
  const std::vector<int32_t> matrix(4, 0);
  ScriptedTicks ticks({0});
  EXPECT_EQ(
      matrix_dither(c.null_pixels ? nullptr : pixels.data(), c.width, c.height,
                    c.null_matrix ? nullptr : matrix.data(), c.matrix_width,
                    c.matrix_height, 0x010101u, c.start, ticks.source()),
      0);
  EXPECT_EQ(pixels, input);
  EXPECT_EQ(ticks.reads(), 0);
  EXPECT_EQ(
      kvoMatrixDither(c.null_pixels ? nullptr : pixels.data(), c.width,
                      c.height, c.null_matrix ? nullptr : matrix.data(),
                      c.matrix_width, c.matrix_height, 0x010101u, c.start),
      0);
  EXPECT_EQ(pixels, input);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MatrixRefusal,
    testing::Values(Refusal{0, 4, 2, 2, 0, false, false},
                    Refusal{4, 0, 2, 2, 0, false, false},
                    Refusal{4, 4, 0, 2, 0, false, false},
                    Refusal{4, 4, 2, 0, 0, false, false},
                    Refusal{4, 4, 2, -2, 0, false, false},
                    Refusal{4, 4, 2, 2, -1, false, false},
                    Refusal{4, 4, 2, 2, 16, false, false},
                    Refusal{4, 4, 2, 2, 0, true, false},
                    Refusal{4, 4, 2, 2, 0, false, true},
                    // 2^31 cells: refused like a picture of that count.
                    Refusal{4, 4, 65536, 32768, 0, false, false}));

}  // namespace
}  // namespace kvo
