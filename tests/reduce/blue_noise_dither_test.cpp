#include "reduce/blue_noise_dither.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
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

// The picture as the dither must leave it, pixel by pixel from `start`, with
// the defining double rule and the texel under each pixel.
std::vector<uint32_t> expected_dither(std::vector<uint32_t> pixels,
                                      int32_t width,
                                      const std::vector<uint32_t>& texture,
                                      int32_t texture_width,
                                      int32_t texture_height, uint32_t levels,
                                      int32_t start) {
  const LevelTables tables = build_level_tables(levels);
  const auto level = [](const LevelTable& table, int v, int noise) {
    return threshold_level(table, noise_scale(table), v, noise);
  };
  for (size_t i = static_cast<size_t>(start); i < pixels.size(); ++i) {
    const uint32_t pixel = pixels[i];
    if (is_transparent(pixel)) continue;
    const auto x = static_cast<int32_t>(i) % width;
    const auto y = static_cast<int32_t>(i) / width;
    const uint32_t texel = texture[static_cast<size_t>(
        x % texture_width + texture_width * (y % texture_height))];
    pixels[i] =
        with_channels(pixel, level(tables.red, red_of(pixel), red_of(texel)),
                      level(tables.green, green_of(pixel), green_of(texel)),
                      level(tables.blue, blue_of(pixel), blue_of(texel)));
  }
  return pixels;
}

TEST(BlueNoiseDither, EachChannelReadsItsOwnByteOfTheTexel) {
  uint32_t pixel = 0xFF808080u;
  // Red noise 0, green 128, blue 255; the texel's alpha is not read.
  const uint32_t texel = 0xAB0080FFu;
  auto ticks = frozen_ticks();
  EXPECT_EQ(blue_noise_dither(&pixel, 1, 1, &texel, 1, 1, 0x010101u, 0,
                              ticks.source()),
            1);
  EXPECT_EQ(pixel, 0xFFFF0000u);
}

struct TileCase {
  uint32_t v;
  std::vector<uint32_t>
      levels_out;  // top-left, top-right, bottom-left, bottom-right
};

void PrintTo(const TileCase& c, std::ostream* os) { *os << "v " << c.v; }

class BlueNoiseTwoByTwo : public testing::TestWithParam<TileCase> {};

TEST_P(BlueNoiseTwoByTwo, GreyTexelsKeepGreyPixelsGrey) {
  const std::vector<uint32_t> texture = {0xFF000000u, 0xFF808080u, 0xFFC0C0C0u,
                                         0xFF404040u};
  const uint32_t grey = 0xFF000000u | GetParam().v * 0x010101u;
  std::vector<uint32_t> pixels(4, grey);
  auto ticks = frozen_ticks();
  EXPECT_EQ(blue_noise_dither(pixels.data(), 2, 2, texture.data(), 2, 2,
                              0x010101u, 0, ticks.source()),
            4);
  std::vector<uint32_t> expected;
  for (const uint32_t out : GetParam().levels_out) {
    expected.push_back(0xFF000000u | out * 0x010101u);
  }
  EXPECT_EQ(pixels, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, BlueNoiseTwoByTwo,
    testing::Values(TileCase{32, {255, 0, 0, 0}},
                    TileCase{96, {255, 0, 0, 255}},
                    TileCase{160, {255, 255, 0, 255}},
                    // The bottom-left goes up too: t = trunc(191.75) = 191.
                    TileCase{192, {255, 255, 255, 255}}));

struct TilingCase {
  int32_t texture_width;
  int32_t texture_height;
  int32_t start;
};

void PrintTo(const TilingCase& c, std::ostream* os) {
  *os << c.texture_width << " x " << c.texture_height << " from " << c.start;
}

class BlueNoiseTiling : public testing::TestWithParam<TilingCase> {};

TEST_P(BlueNoiseTiling, TilesFromTheTopLeftAndResumesMidRow) {
  const TilingCase& c = GetParam();
  constexpr int32_t kWidth = 7;
  constexpr int32_t kHeight = 6;
  const std::vector<uint32_t> input = test::random_argb(kWidth, kHeight, 3);
  // Random texels, alpha included, so a swapped byte or a misread tile shows.
  const std::vector<uint32_t> texture =
      test::random_argb(c.texture_width, c.texture_height, 4, 0);
  const std::vector<uint32_t> expected =
      expected_dither(input, kWidth, texture, c.texture_width, c.texture_height,
                      0x030507u, c.start);

  std::vector<uint32_t> whole = input;
  auto once = frozen_ticks();
  EXPECT_EQ(blue_noise_dither(whole.data(), kWidth, kHeight, texture.data(),
                              c.texture_width, c.texture_height, 0x030507u,
                              c.start, once.source()),
            kWidth * kHeight);
  EXPECT_EQ(whole, expected);

  std::vector<uint32_t> sliced = input;
  auto per_row = row_by_row_ticks();
  for (int32_t next = c.start; next < kWidth * kHeight;) {
    next = blue_noise_dither(sliced.data(), kWidth, kHeight, texture.data(),
                             c.texture_width, c.texture_height, 0x030507u, next,
                             per_row.source());
    ASSERT_GT(next, 0);
  }
  EXPECT_EQ(sliced, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, BlueNoiseTiling,
    testing::Values(TilingCase{1, 1, 0}, TilingCase{1, 1, 10},
                    TilingCase{3, 5, 0}, TilingCase{3, 5, 17},
                    TilingCase{2, 3, 0}, TilingCase{2, 3, 24},
                    // Larger than the picture: only its top-left is read.
                    TilingCase{11, 9, 0}, TilingCase{11, 9, 40}));

TEST(BlueNoiseDither, TransparentPixelsStayAndNoStepsGiveBlack) {
  std::vector<uint32_t> pixels = {0x00123456u, 0x7F123456u, 0xFFFFFFFFu,
                                  0x00FFFFFFu};
  const std::vector<uint32_t> texture = {0xFF000000u, 0xFFFFFFFFu};
  auto ticks = frozen_ticks();
  EXPECT_EQ(blue_noise_dither(pixels.data(), 4, 1, texture.data(), 2, 1, 0u, 0,
                              ticks.source()),
            4);
  EXPECT_EQ(pixels, (std::vector<uint32_t>{0x00123456u, 0x7F000000u,
                                           0xFF000000u, 0x00FFFFFFu}));
}

TEST(BlueNoiseDither, TheExportDithersLikeTheCore) {
  const std::vector<uint32_t> input = test::random_argb(10, 4, 6);
  const std::vector<uint32_t> texture = test::random_argb(4, 4, 7, 0);
  std::vector<uint32_t> by_export = input;
  EXPECT_EQ(kvoBNoiseDither(by_export.data(), 10, 4, texture.data(), 4, 4,
                            0x020304u, 0),
            40);
  EXPECT_EQ(by_export, expected_dither(input, 10, texture, 4, 4, 0x020304u, 0));
}

struct Refusal {
  int32_t width;
  int32_t height;
  int32_t texture_width;
  int32_t texture_height;
  int32_t start;
  bool null_pixels;
  bool null_texture;
};

void PrintTo(const Refusal& c, std::ostream* os) {
  *os << c.width << " x " << c.height << ", texture " << c.texture_width
      << " x " << c.texture_height << " from " << c.start
      << (c.null_pixels ? ", null pixels" : "")
      << (c.null_texture ? ", null texture" : "");
}

class BlueNoiseRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(BlueNoiseRefusal, ReturnsZeroAndLeavesThePicture) {
  const Refusal& c = GetParam();
  const std::vector<uint32_t> input = test::random_argb(4, 4, 9);
  std::vector<uint32_t> pixels = input;
  const std::vector<uint32_t> texture(4, 0xFF000000u);
  ScriptedTicks ticks({0});
  EXPECT_EQ(blue_noise_dither(
                c.null_pixels ? nullptr : pixels.data(), c.width, c.height,
                c.null_texture ? nullptr : texture.data(), c.texture_width,
                c.texture_height, 0x010101u, c.start, ticks.source()),
            0);
  EXPECT_EQ(pixels, input);
  EXPECT_EQ(ticks.reads(), 0);
  EXPECT_EQ(
      kvoBNoiseDither(c.null_pixels ? nullptr : pixels.data(), c.width,
                      c.height, c.null_texture ? nullptr : texture.data(),
                      c.texture_width, c.texture_height, 0x010101u, c.start),
      0);
  EXPECT_EQ(pixels, input);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlueNoiseRefusal,
    testing::Values(Refusal{0, 4, 2, 2, 0, false, false},
                    Refusal{4, 0, 2, 2, 0, false, false},
                    Refusal{4, 4, 0, 2, 0, false, false},
                    Refusal{4, 4, 2, 0, 0, false, false},
                    Refusal{4, 4, -2, 2, 0, false, false},
                    Refusal{4, 4, 2, 2, -1, false, false},
                    Refusal{4, 4, 2, 2, 16, false, false},
                    Refusal{4, 4, 2, 2, 0, true, false},
                    Refusal{4, 4, 2, 2, 0, false, true},
                    // 2^31 texels: refused like a picture of that count.
                    Refusal{4, 4, 65536, 32768, 0, false, false}));

}  // namespace
}  // namespace kvo
