#include "palette/color_census.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <ostream>
#include <string>
#include <vector>

#include "kvoDither.h"
#include "palette/dib_pictures.h"
#include "support/failing_memory.h"
#if defined(__unix__) || defined(__APPLE__) || defined(_WIN32)
#include "palette/mapped_bytes.h"
#endif

namespace kvo {
namespace {

using test::Dib24;
using test::Rgb;

constexpr uint32_t kUntouched = 0xDEADBEEF;

std::array<uint32_t, 256> untouched_colors() {
  std::array<uint32_t, 256> colors;
  colors.fill(kUntouched);
  return colors;
}

// Colour j of a picture with n distinct colours: odd multiples mod 2^24 are
// all different, and spread the colours over every channel.
uint32_t spread_key(uint32_t j) { return (j * 2654435761u) & 0xFFFFFFu; }

// Pixel i (in memory order) gets colour i % distinct.
Dib24 picture_of(int32_t width, int32_t height, uint32_t distinct) {
  Dib24 picture(width, height);
  uint32_t i = 0;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      picture.set(x, y, Rgb::of_key(spread_key(i++ % distinct)));
    }
  }
  return picture;
}

TEST(VRAMCountColor, OnePixel) {
  Dib24 picture(1, 1);
  picture.set(0, 0, {1, 2, 3});
  EXPECT_EQ(VRAMCountColor(picture.data(), 1, 1), 1);
}

struct CountCase {
  int32_t width;
  int32_t height;
  uint32_t distinct;
};

class VRAMCountColorCounts : public testing::TestWithParam<CountCase> {};

TEST_P(VRAMCountColorCounts, EveryDistinctColourOnce) {
  const CountCase& c = GetParam();
  const Dib24 picture = picture_of(c.width, c.height, c.distinct);
  EXPECT_EQ(VRAMCountColor(picture.data(), c.width, c.height),
            static_cast<int32_t>(c.distinct));
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, VRAMCountColorCounts,
    testing::Values(CountCase{7, 5, 1},      // one colour, odd padding
                    CountCase{1, 9, 1},      // width 1: padding after each
                    CountCase{16, 16, 256},  // exactly 256
                    CountCase{19, 17, 256},  // 256 with repeats
                    CountCase{257, 1, 257},  // one over
                    CountCase{23, 13, 257}, CountCase{20, 15, 300},
                    // Over 2^17 pixels, counted in the map of one bit per
                    // colour rather than in a hash set.
                    CountCase{512, 257, 300}, CountCase{512, 257, 131000},
                    CountCase{363, 361, 131043}));

// Every 24-bit colour once: a 4096 x 4096 picture whose colour key is the
// pixel index.
TEST(VRAMCountColor, EveryColour) {
  Dib24 picture(4096, 4096);
  for (std::size_t i = 0; i < picture.bytes.size(); i += 3) {
    const uint32_t key = static_cast<uint32_t>(i / 3);
    picture.bytes[i] = static_cast<uint8_t>(key);
    picture.bytes[i + 1] = static_cast<uint8_t>(key >> 8);
    picture.bytes[i + 2] = static_cast<uint8_t>(key >> 16);
  }
  EXPECT_EQ(VRAMCountColor(picture.data(), 4096, 4096), 1 << 24);

  std::array<uint32_t, 256> colors = untouched_colors();
  ASSERT_EQ(VRAMGetPalette(picture.data(), 4096, 4096, colors.data()), 256);
  for (uint32_t j = 0; j < 256; ++j) {
    EXPECT_EQ(colors[j], 4095u * 4096u + j);  // the last row in memory first
  }
}

// Both tables: the hash set of a small picture, the bit map of a large one.
TEST(VRAMCountColor, FailedMapAllocationGivesZero) {
  for (int32_t side : {5, 600}) {
    const Dib24 picture = picture_of(side, side, 7);
    test::FailingMemory memory(1);
    EXPECT_EQ(count_colors(picture.data(), side, side, memory.memory()), 0);
    EXPECT_EQ(memory.allocations(), 1);
  }
}

struct RefusedCensus {
  std::string name;
  int32_t width;
  int32_t height;
  bool null_source = false;
  bool null_colors = false;
};

void PrintTo(const RefusedCensus& c, std::ostream* os) { *os << c.name; }

class CensusRefuses : public testing::TestWithParam<RefusedCensus> {};

TEST_P(CensusRefuses, BothExportsGiveZeroAndLeaveTheColours) {
  const RefusedCensus& c = GetParam();
  const Dib24 picture = picture_of(4, 4, 5);
  const uint8_t* source = c.null_source ? nullptr : picture.data();
  if (!c.null_colors) {
    EXPECT_EQ(VRAMCountColor(source, c.width, c.height), 0);
  }
  std::array<uint32_t, 256> colors = untouched_colors();
  EXPECT_EQ(VRAMGetPalette(source, c.width, c.height,
                           c.null_colors ? nullptr : colors.data()),
            0);
  EXPECT_EQ(colors, untouched_colors());
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CensusRefuses,
    testing::Values(RefusedCensus{"WidthZero", 0, 4},
                    RefusedCensus{"HeightZero", 4, 0},
                    RefusedCensus{"WidthNegative", -1, 4},
                    RefusedCensus{"HeightMinimum", 4, INT32_MIN},
                    RefusedCensus{"CountBeyond31Bits", 46341, 46341},
                    RefusedCensus{"CountWrapsToSmall", 65536, 65537},
                    RefusedCensus{"NullSource", 4, 4, true},
                    RefusedCensus{"NullColors", 4, 4, false, true}),
    [](const auto& param_info) { return param_info.param.name; });

TEST(VRAMGetPalette, OnePixelFillsSlotZeroOnly) {
  Dib24 picture(1, 1);
  picture.set(0, 0, {1, 2, 3});
  std::array<uint32_t, 256> colors = untouched_colors();
  ASSERT_EQ(VRAMGetPalette(picture.data(), 1, 1, colors.data()), 1);
  EXPECT_EQ(colors[0], 66051u);
  for (std::size_t j = 1; j < 256; ++j) EXPECT_EQ(colors[j], kUntouched);
}

// Zeros already in the caller's array are not taken for a black that was
// found: black is collected like any colour.
TEST(VRAMGetPalette, BlackFirstIsCollectedOnce) {
  Dib24 picture(3, 1);
  picture.set(0, 0, {0, 0, 0});
  picture.set(1, 0, {5, 5, 5});
  picture.set(2, 0, {0, 0, 0});
  std::array<uint32_t, 256> colors{};
  ASSERT_EQ(VRAMGetPalette(picture.data(), 3, 1, colors.data()), 2);
  EXPECT_EQ(colors[0], 0u);
  EXPECT_EQ(colors[1], 0x050505u);
}

TEST(VRAMGetPalette, ScansFromTheLastRowInMemory) {
  Dib24 picture(3, 2);
  for (int32_t x = 0; x < 3; ++x) {
    picture.set(x, 0, {9, 9, 9});
    picture.set(x, 1, {7, 7, 7});
  }
  std::array<uint32_t, 256> colors = untouched_colors();
  ASSERT_EQ(VRAMGetPalette(picture.data(), 3, 2, colors.data()), 2);
  EXPECT_EQ(colors[0], 0x070707u);
  EXPECT_EQ(colors[1], 0x090909u);
  EXPECT_EQ(colors[2], kUntouched);
}

// 300 colours over 20 x 15 pixels, each row a new stretch of them: the first
// 256 met from the last row down are collected, in that order.
TEST(VRAMGetPalette, StopsAt256InScanOrder) {
  const Dib24 picture = picture_of(20, 15, 300);
  std::array<uint32_t, 256> colors = untouched_colors();
  ASSERT_EQ(VRAMGetPalette(picture.data(), 20, 15, colors.data()), 256);
  std::vector<uint32_t> expected;
  for (int32_t y = 14; y >= 0 && expected.size() < 256; --y) {
    for (int32_t x = 0; x < 20 && expected.size() < 256; ++x) {
      expected.push_back(spread_key(static_cast<uint32_t>(y * 20 + x) % 300));
    }
  }
  EXPECT_EQ(std::vector<uint32_t>(colors.begin(), colors.end()), expected);
}

TEST(VRAMGetPalette, CountsRepeatsOnceAndPaddingNever) {
  Dib24 picture(1, 4, 0x42);  // a padding byte after every pixel
  picture.set(0, 0, {1, 1, 1});
  picture.set(0, 1, {2, 2, 2});
  picture.set(0, 2, {1, 1, 1});
  picture.set(0, 3, {2, 2, 2});
  std::array<uint32_t, 256> colors = untouched_colors();
  ASSERT_EQ(VRAMGetPalette(picture.data(), 1, 4, colors.data()), 2);
  EXPECT_EQ(colors[0], 0x020202u);
  EXPECT_EQ(colors[1], 0x010101u);
  EXPECT_EQ(VRAMCountColor(picture.data(), 1, 4), 2);
}

#if defined(__unix__) || defined(__APPLE__) || defined(_WIN32)
// The pixel that brings the 256th colour is the last one read: in these
// pictures every byte after it, in scan order, lies on an unreadable page,
// so a single further read faults.
TEST(VRAMGetPalette, ReadsNoPixelAfterThe256thColourInItsRow) {
  const std::size_t page = test::MappedBytes::page_size();
  test::MappedBytes bytes(2 * page);
  ASSERT_TRUE(bytes.mapped());
  ASSERT_TRUE(bytes.guard(1, 1));
  // One row of 300 pixels whose first 256 are distinct; pixels 256 on lie
  // on the guard page.
  uint8_t* source = bytes.data() + page - 256 * 3;
  for (uint32_t j = 0; j < 256; ++j) {
    const uint32_t key = spread_key(j);
    source[3 * j] = static_cast<uint8_t>(key);
    source[3 * j + 1] = static_cast<uint8_t>(key >> 8);
    source[3 * j + 2] = static_cast<uint8_t>(key >> 16);
  }
  std::array<uint32_t, 256> colors = untouched_colors();
  ASSERT_EQ(VRAMGetPalette(source, 300, 1, colors.data()), 256);
  for (uint32_t j = 0; j < 256; ++j) EXPECT_EQ(colors[j], spread_key(j));
}

TEST(VRAMGetPalette, ReadsNoRowAfterThe256thColour) {
  // Rows of `page` pixels take three whole pages; row 0, scanned last, is
  // unreadable. Row 1 holds 255 colours, then one of them repeated, and the
  // 256th colour in its last pixel.
  const std::size_t page = test::MappedBytes::page_size();
  const auto width = static_cast<int32_t>(page);
  test::MappedBytes bytes(6 * page);
  ASSERT_TRUE(bytes.mapped());
  ASSERT_TRUE(bytes.guard(0, 3));
  uint8_t* row1 = bytes.data() + 3 * page;
  auto set = [&](int32_t x, uint32_t key) {
    uint8_t* pixel = row1 + 3 * static_cast<std::size_t>(x);
    pixel[0] = static_cast<uint8_t>(key);
    pixel[1] = static_cast<uint8_t>(key >> 8);
    pixel[2] = static_cast<uint8_t>(key >> 16);
  };
  for (int32_t x = 0; x < width; ++x) {
    set(x, spread_key(static_cast<uint32_t>(x < 255 ? x : 0)));
  }
  set(width - 1, spread_key(255));
  std::array<uint32_t, 256> colors = untouched_colors();
  ASSERT_EQ(VRAMGetPalette(bytes.data(), width, 2, colors.data()), 256);
  for (uint32_t j = 0; j < 256; ++j) EXPECT_EQ(colors[j], spread_key(j));
}

// The rows of a 1 x (2^31 - 1) picture are 4 bytes apart: the last 256,
// scanned first, lie about 8.6 GB in. Only their pages are touched.
TEST(VRAMGetPalette, ReachesRowsBeyondFourGigabytes) {
  constexpr int32_t kHeight = INT32_MAX;
  test::MappedBytes bytes(std::size_t{4} * kHeight);
  if (!bytes.mapped()) GTEST_SKIP() << "no address space";
  for (uint32_t j = 0; j < 256; ++j) {
    uint8_t* pixel = bytes.data() + std::size_t{4} * (kHeight - 1 - j);
    const uint32_t key = spread_key(j);
    pixel[0] = static_cast<uint8_t>(key);
    pixel[1] = static_cast<uint8_t>(key >> 8);
    pixel[2] = static_cast<uint8_t>(key >> 16);
  }
  std::array<uint32_t, 256> colors = untouched_colors();
  ASSERT_EQ(VRAMGetPalette(bytes.data(), 1, kHeight, colors.data()), 256);
  for (uint32_t j = 0; j < 256; ++j) EXPECT_EQ(colors[j], spread_key(j));
}
#endif

}  // namespace
}  // namespace kvo
