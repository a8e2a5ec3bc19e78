/*
 * Tests the library's zoom, alpha check, search and colour fill calls on small pictures, mostly
 * against answers written out by hand. Pixels are 32-bit values with alpha in the top byte. The
 * first three calls are also given arguments they must refuse: zoom and the alpha check then
 * answer 0, the search -1. Tables of cases feed the parameterized tests, and the last test calls
 * fill_color directly to check that a fill done in slices equals one done at once.
 */
#include <gtest/gtest.h>

#include <vector>

#include "kvoDither.h"
#include "support/scripted_ticks.h"
#include "support/test_pictures.h"
#include "utility/color_fill.h"

namespace {

constexpr uint32_t kA = 0x11223344u;
constexpr uint32_t kB = 0x00FFEEDDu;
// Differs from both source colours, so a destination pixel that was never written can be told from
// a copied one.
constexpr uint32_t kUntouched = 0xDEADBEEFu;

TEST(Zoom, RepeatsEachPixelFactorTimesAcrossAndDown) {
  const uint32_t source[2] = {kA, kB};
  // A 2 x 1 picture enlarged three times is 6 x 3, so 18 pixels, and each of the three rows starts
  // at a multiple of 6.
  std::vector<uint32_t> destination(18, kUntouched);
  ASSERT_EQ(kvoZoom(source, 2, 1, destination.data(), 3), 1);
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(std::vector<uint32_t>(destination.begin() + row * 6,
                                    destination.begin() + row * 6 + 6),
              (std::vector<uint32_t>{kA, kA, kA, kB, kB, kB}));
  }
}

TEST(Zoom, DestinationPixelIsSourcePixelAtTheDividedPosition) {
  const int32_t width = 5;
  const int32_t height = 3;
  const int32_t factor = 4;
  const std::vector<uint32_t> source =
      kvo::test::random_argb(width, height, 3);
  std::vector<uint32_t> destination(
      static_cast<size_t>(width * height * factor * factor));
  ASSERT_EQ(kvoZoom(source.data(), width, height, destination.data(), factor),
            1);
  for (int32_t y = 0; y < height * factor; ++y) {
    for (int32_t x = 0; x < width * factor; ++x) {
      // Integer division finds the source pixel. Destination column 7, row 5 is index 5 * 20 + 7 =
      // 107; 7 / 4 and 5 / 4 are both 1, so it must equal source index 1 * 5 + 1 = 6.
      ASSERT_EQ(destination[static_cast<size_t>(y * width * factor + x)],
                source[static_cast<size_t>((y / factor) * width + x / factor)]);
    }
  }
}

TEST(Zoom, FactorOneCopies) {
  const std::vector<uint32_t> source = kvo::test::random_argb(7, 4, 4);
  std::vector<uint32_t> destination(source.size());
  ASSERT_EQ(kvoZoom(source.data(), 7, 4, destination.data(), 1), 1);
  EXPECT_EQ(destination, source);
}

struct ZoomRefusal {
  int32_t width;
  int32_t height;
  int32_t factor;
};

class ZoomRefuses : public testing::TestWithParam<ZoomRefusal> {};

TEST_P(ZoomRefuses, WritesNothing) {
  const uint32_t source[4] = {kA, kB, kA, kB};
  // Sixteen pixels are what a 2 x 2 picture at factor 2 would fill. All are compared afterwards,
  // so a refusal has to come before the first write.
  std::vector<uint32_t> destination(16, kUntouched);
  EXPECT_EQ(kvoZoom(source, GetParam().width, GetParam().height,
                    destination.data(), GetParam().factor),
            0);
  EXPECT_EQ(destination, std::vector<uint32_t>(16, kUntouched));
}

// 46341 squared is 2147488281, just over the limit of 2147483647, while 46340 squared would still
// fit. In the last case width x factor fits, but doubling it for the height does not.
INSTANTIATE_TEST_SUITE_P(
    Arguments, ZoomRefuses,
    testing::Values(ZoomRefusal{2, 2, 0}, ZoomRefusal{2, 2, -1},
                    ZoomRefusal{0, 2, 2}, ZoomRefusal{2, 0, 2},
                    // The destination's count, 46341^2, is past 2^31 - 1.
                    ZoomRefusal{1, 1, 46341},
                    // width x factor alone does not fit int32_t.
                    ZoomRefusal{2, 1, 1 << 30}, ZoomRefusal{1, 2, INT32_MAX}));

// A 1 x 1 picture at factor 1 is otherwise acceptable, so the null pointer alone causes each
// refusal.
TEST(Zoom, RefusesNullBuffers) {
  const uint32_t source[1] = {kA};
  uint32_t destination[1] = {kUntouched};
  EXPECT_EQ(kvoZoom(nullptr, 1, 1, destination, 1), 0);
  EXPECT_EQ(kvoZoom(source, 1, 1, nullptr, 1), 0);
  EXPECT_EQ(destination[0], kUntouched);
}

// Expected is 0 when each alpha is 255, 1 when some are 0 and the rest 255, and 2 as soon as one
// lies in between. 0x01 and 0xFE are the in-between values nearest to the two ends.
struct AlphaCase {
  std::vector<uint32_t> pixels;
  int32_t expected;
};

class AlphaClass : public testing::TestWithParam<AlphaCase> {};

TEST_P(AlphaClass, ClassifiesThePicture) {
  const std::vector<uint32_t>& pixels = GetParam().pixels;
  EXPECT_EQ(kvoAlphaCheck(pixels.data(), static_cast<int32_t>(pixels.size()), 1),
            GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, AlphaClass,
    testing::Values(
        AlphaCase{{0xFF000000u, 0xFFFFFFFFu}, 0},
        AlphaCase{{0xFF000000u, 0x00FFFFFFu, 0xFF123456u}, 1},
        AlphaCase{{0x00000000u}, 1},
        // A partial alpha decides, even after fully transparent pixels.
        AlphaCase{{0x00000000u, 0x00000000u, 0x80FFFFFFu}, 2},
        AlphaCase{{0xFF000000u, 0x01000000u}, 2},
        AlphaCase{{0xFE000000u}, 2}));

TEST(AlphaClass, ReadsNothingForSizesBelowOneOrNull) {
  // Two negative sizes make a positive 32-bit count; the buffer is never read.
  EXPECT_EQ(kvoAlphaCheck(nullptr, -2, -3), 0);
  // This pixel would classify as 2 if it were read, so an answer of 0 shows that the size was
  // refused first.
  const uint32_t partial = 0x80000000u;
  EXPECT_EQ(kvoAlphaCheck(&partial, 0, 1), 0);
  EXPECT_EQ(kvoAlphaCheck(&partial, 1, -1), 0);
  EXPECT_EQ(kvoAlphaCheck(nullptr, 1, 1), 0);
  // 65536 * 65537 is 2^32 + 65536, which would wrap to the plausible count 65536 in 32 bits,
  // although the buffer holds a single pixel.
  EXPECT_EQ(kvoAlphaCheck(&partial, 65536, 65537), 0);
}

// Expected packs the position as row * 65536 + column, or is -1 when nothing matches. Row 2,
// column 5 is 131077.
struct SearchCase {
  uint32_t bound1;
  uint32_t bound2;
  int32_t expected;
};

class SearchRange : public testing::TestWithParam<SearchCase> {};

// A 6 x 3 picture: a ramp of small values in row 0, opaque pixels in row 1,
// and the value 7 at row 2, column 5.
std::vector<uint32_t> search_fixture() {
  std::vector<uint32_t> pixels = {100, 101, 102, 103, 104, 105};
  for (uint32_t i = 0; i < 6; ++i) pixels.push_back(0xFF000010u + i);
  for (uint32_t i = 0; i < 5; ++i) pixels.push_back(0x00FFFF00u + i);
  pixels.push_back(7);
  return pixels;
}

TEST_P(SearchRange, FindsTheFirstPixelInRange) {
  const std::vector<uint32_t> pixels = search_fixture();
  EXPECT_EQ(kvoSearchARGB(pixels.data(), 6, 3, GetParam().bound1,
                          GetParam().bound2),
            GetParam().expected);
}

// Both bounds are inclusive and may come in either order. The first match in reading order wins,
// not the smallest value: 0 to 0x00FFFFFF answers 0 for the pixel 100, although 7 comes later. 8
// to 99 falls into the gap between 7 and 100, and the opaque pixels end at 0xFF000015, below
// 0xFF000020.
INSTANTIATE_TEST_SUITE_P(
    Ranges, SearchRange,
    testing::Values(SearchCase{5, 10, 2 * 65536 + 5},
                    SearchCase{10, 5, 2 * 65536 + 5},
                    SearchCase{7, 7, 2 * 65536 + 5},
                    SearchCase{103, 200, 3}, SearchCase{200, 103, 3},
                    SearchCase{0xFF000000u, 0xFFFFFFFFu, 65536},
                    SearchCase{0xFF000012u, 0xFF000012u, 65536 + 2},
                    SearchCase{0, 0x00FFFFFFu, 0},
                    SearchCase{8, 99, -1},
                    SearchCase{0xFF000020u, 0xFFFFFFFFu, -1}));

TEST(SearchRange, RefusalsAnswerMinusOne) {
  // 7 lies within 0 to 10, so a search that did look at this pixel would answer 0 and not -1.
  const uint32_t pixel = 7;
  EXPECT_EQ(kvoSearchARGB(&pixel, 0, 1, 0, 10), -1);
  EXPECT_EQ(kvoSearchARGB(&pixel, 1, 0, 0, 10), -1);
  EXPECT_EQ(kvoSearchARGB(nullptr, 1, 1, 0, 10), -1);
  EXPECT_EQ(kvoSearchARGB(&pixel, 65536, 65537, 0, 10), -1);
}

TEST(SearchRange, AMatchThePackedResultCannotHoldIsNotReported) {
  // Column 65535 is the last one the result holds; 65536 would read as row 1.
  std::vector<uint32_t> wide(65537, 0);
  wide[65535] = 9;
  EXPECT_EQ(kvoSearchARGB(wide.data(), 65537, 1, 9, 9), 65535);
  // Clears the match that fits, so that the only one left is in a column the result cannot hold.
  wide[65535] = 0;
  wide[65536] = 9;
  EXPECT_EQ(kvoSearchARGB(wide.data(), 65537, 1, 9, 9), -1);
  // Row 32767 is the last row; row 32768 would make the result negative.
  std::vector<uint32_t> tall(32769, 0);
  tall[32767] = 9;
  // 32767 * 65536 is 2147418112; adding the last column, 65535, gives exactly INT32_MAX, so this
  // row uses up the range of the result.
  EXPECT_EQ(kvoSearchARGB(tall.data(), 1, 32769, 9, 9), 32767 * 65536);
  tall[32767] = 0;
  tall[32768] = 9;
  EXPECT_EQ(kvoSearchARGB(tall.data(), 1, 32769, 9, 9), -1);
}

// The pixel's own alpha is kept and its colour replaced, but a pixel with alpha 0 stays as it was.
// A top byte in the fill colour shows up in the result: 0x01 on a pixel with alpha 0x80 gives
// 0x81.
struct FillCase {
  uint32_t color;
  uint32_t before;
  uint32_t after;
};

class ColorFill : public testing::TestWithParam<FillCase> {};

TEST_P(ColorFill, PaintsVisiblePixels) {
  uint32_t pixel = GetParam().before;
  // The answer is 1 for the transparent pixel too, so it tells how far the fill got and not how
  // many pixels changed.
  EXPECT_EQ(kvoDrawRGB(&pixel, 1, 1, GetParam().color, 0), 1);
  EXPECT_EQ(pixel, GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(
    Pixels, ColorFill,
    testing::Values(FillCase{0x0000FF00u, 0x80123456u, 0x8000FF00u},
                    FillCase{0x0000FF00u, 0x00123456u, 0x00123456u},
                    FillCase{0x01000000u, 0x80123456u, 0x81000000u},
                    FillCase{0x00ABCDEFu, 0x01000000u, 0x01ABCDEFu}));

TEST(ColorFill, SlicedRunEqualsOneCall) {
  std::vector<uint32_t> whole = kvo::test::random_argb(9, 6, 5);
  std::vector<uint32_t> sliced = whole;
  ASSERT_EQ(kvoDrawRGB(whole.data(), 9, 6, 0x00336699u, 0), 54);
  int32_t next = 0;
  while (next < 54) {
    // Each slice gets a new tick source and stops after one row of 9 pixels. The result is the
    // index to resume from, so six calls go 9, 18 and on to 54. The assertion below leaves the
    // test if a slice does not advance, which also keeps the loop from running forever.
    kvo::test::SteppingTicks every_row = kvo::test::row_by_row_ticks();
    const int32_t result = kvo::fill_color(sliced.data(), 9, 6, 0x00336699u,
                                           next, every_row.source());
    ASSERT_EQ(result, next + 9);
    next = result;
  }
  EXPECT_EQ(sliced, whole);
}

}  // namespace
