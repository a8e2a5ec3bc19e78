#include "reduce/posterize.h"

#include <gtest/gtest.h>

#include <vector>

#include "kvoDither.h"
#include "support/kernel_rows.h"
#include "support/scripted_ticks.h"
#include "support/test_pictures.h"
#include "support/twin_sets.h"

namespace kvo {
namespace {

struct PixelCase {
  uint32_t levels;
  uint32_t before;
  uint32_t after;
};

class PosterizePixel : public testing::TestWithParam<PixelCase> {};

TEST_P(PosterizePixel, ReducesEachChannelToItsNearestLevel) {
  uint32_t pixel = GetParam().before;
  EXPECT_EQ(kvoImagePalette(&pixel, 1, 1, GetParam().levels, 0), 1);
  EXPECT_EQ(pixel, GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Pixels, PosterizePixel,
    testing::Values(
        // 3 steps everywhere: grid 0, 85, 170, 255.
        PixelCase{0x030303u, 0x8064C81Eu, 0x8055AA00u},
        PixelCase{0xFFFFFFu, 0x8064C81Eu, 0x8064C81Eu},
        // No red steps: red goes to 0, green and blue keep their grids.
        PixelCase{0x00FFFFu, 0xFF8090A0u, 0xFF0090A0u},
        // One step: the eight corner colours.
        PixelCase{0x010101u, 0xFF7F8000u, 0xFF00FF00u},
        PixelCase{0x010101u, 0x01FF7F80u, 0x01FF00FFu},
        // Transparent: all 32 bits stay, even off the grid.
        PixelCase{0x010101u, 0x00123456u, 0x00123456u},
        PixelCase{0x000000u, 0x00ABCDEFu, 0x00ABCDEFu},
        // The top byte of levels is ignored.
        PixelCase{0xFF010101u, 0xFF808080u, 0xFFFFFFFFu}));

TEST(Posterize, SecondRunChangesNothing) {
  std::vector<uint32_t> pixels = test::random_argb(17, 9, 1);
  ASSERT_EQ(kvoImagePalette(pixels.data(), 17, 9, 0x040207u, 0), 17 * 9);
  const std::vector<uint32_t> once = pixels;
  ASSERT_EQ(kvoImagePalette(pixels.data(), 17, 9, 0x040207u, 0), 17 * 9);
  EXPECT_EQ(pixels, once);
}

TEST(Posterize, SlicedRunEqualsOneCall) {
  const int32_t width = 13;
  const int32_t height = 7;
  std::vector<uint32_t> whole = test::random_argb(width, height, 2);
  std::vector<uint32_t> sliced = whole;
  test::SteppingTicks never(0);
  ASSERT_EQ(posterize(whole.data(), width, height, 0x050505u, 0, never.source()),
            width * height);
  int32_t next = 0;
  int calls = 0;
  while (next < width * height) {
    test::SteppingTicks every_row = test::row_by_row_ticks();
    const int32_t result = posterize(sliced.data(), width, height, 0x050505u,
                                     next, every_row.source());
    ASSERT_EQ(result, next + width);
    next = result;
    ++calls;
  }
  EXPECT_EQ(calls, height);
  EXPECT_EQ(sliced, whole);
}

TEST(Posterize, StartInsideARowLeavesTheEarlierPixelsAlone) {
  std::vector<uint32_t> pixels(6, 0xFF808080u);
  EXPECT_EQ(kvoImagePalette(pixels.data(), 3, 2, 0x010101u, 4), 6);
  EXPECT_EQ(pixels, (std::vector<uint32_t>{0xFF808080u, 0xFF808080u,
                                           0xFF808080u, 0xFF808080u,
                                           0xFFFFFFFFu, 0xFFFFFFFFu}));
}

class PosterizeTwin : public test::TwinTest<kPosterizeFamily> {
 protected:
  // With the arithmetic, as a call of many pixels has it, and without, as
  // a call of few.
  void expect_same_row(const std::vector<uint32_t>& row, int32_t start,
                       uint32_t levels) const {
    for (const bool with_arithmetic : {true, false}) {
      const PosterizeTables tables =
          build_posterize_tables(levels, with_arithmetic);
      std::vector<uint32_t> expected = row;
      std::vector<uint32_t> result = row;
      const auto count = static_cast<int32_t>(row.size()) - start;
      scalar().row(expected.data() + start, count, tables);
      twin().row(result.data() + start, count, tables);
      ASSERT_EQ(result, expected) << "levels " << std::hex << levels
                                  << (with_arithmetic ? "" : ", no arithmetic");
    }
  }
};

// Every channel value under every step count, the same in all channels and
// mixed, with one channel's ladder ending before the others'.
TEST_P(PosterizeTwin, MatchesTheScalarKernelForEveryValueAndStepCount) {
  std::vector<uint32_t> ramp(256);
  for (uint32_t v = 0; v < 256; ++v) {
    ramp[v] = (v % 5 == 0 ? 0u : 0xFF000000u) | (255 - v) << 16 | v << 8 | v;
  }
  for (uint32_t n = 0; n < 256; ++n) {
    expect_same_row(ramp, 0, n * 0x010101u);
    expect_same_row(ramp, 0, n << 16 | (24 - n % 25) << 8 | (n * 7) % 25);
  }
}

TEST_P(PosterizeTwin, MatchesTheScalarKernelOnOddWidthsFromEveryStart) {
  for (int32_t width = 1; width <= test::kLongestTwinRow; ++width) {
    const std::vector<uint32_t> row = test::twin_test_row(width, 400 + width);
    for (int32_t start = 0; start < width; ++start) {
      for (const uint32_t levels : {0x030303u, 0x010204u, 0x000718u}) {
        expect_same_row(row, start, levels);
      }
    }
  }
}

// Every value of every channel, alpha 1 to 255 included, under every step
// count in every channel, each beside other step counts in the other two;
// then transparent pixels through the eight-pixel vectors and a tail.
TEST_P(PosterizeTwin, MatchesTheScalarKernelInEveryChannelAtEveryStepCount) {
  std::vector<uint32_t> row;
  for (uint32_t v = 0; v < 256; ++v) {
    const uint32_t alpha = 1 + v * 3 % 255;
    row.push_back(alpha << 24 | v << 16 | (v * 7 + 3) % 256 << 8 | (255 - v));
  }
  for (uint32_t j = 0; j < 11; ++j) {
    row.push_back(j % 4 == 3 ? 0xFF808080u : 0x00FFFFFFu - j * 0x030507u);
  }
  for (uint32_t n = 0; n < 256; ++n) {
    expect_same_row(row, 0, n << 16 | (n + 85) % 256 << 8 | (n + 170) % 256);
  }
}

KVO_INSTANTIATE_TWIN_TESTS(PosterizeTwin, kPosterizeFamily);

// The twins' arithmetic gives every step count's table, so that they never
// leave a row to the scalar kernel.
TEST(PosterizeArithmetic, GivesEveryStepCountsTable) {
  for (uint32_t n = 0; n < 256; ++n) {
    const PosterizeArithmetic arithmetic =
        build_posterize_tables(n * 0x010101u, true).arithmetic;
    EXPECT_TRUE(arithmetic.exact) << "steps " << n;
  }
}

}  // namespace
}  // namespace kvo
