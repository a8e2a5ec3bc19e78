/*
 * Checks blue noise dithering at one step per channel, where a channel can only become 0 or 255.
 * One test gives the three channels different noise; the other runs a grey picture over a texture
 * of its own size, so that each pixel meets one known texel.
 */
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

// All channels are 128, so only the noise tells them apart: red rises over 0, while green against
// an equal 128 and blue against 255 fall to 0.
TEST(BlueNoiseDither, EachChannelReadsItsOwnByteOfTheTexel) {
  uint32_t pixel = 0xFF808080u;
  // Red noise 0, green 128, blue 255; the texel's alpha is not read.
  const uint32_t texel = 0xAB0080FFu;
  auto ticks = frozen_ticks();
  EXPECT_EQ(blue_noise_dither(&pixel, 1, 1, &texel, 1, 1, 0x010101u, 0,
                              ticks.source(), heap_working_memory()),
            1);
  EXPECT_EQ(pixel, 0xFFFF0000u);
}

struct TileCase {
  uint32_t v;
  std::vector<uint32_t>
      levels_out;  // top-left, top-right, bottom-left, bottom-right
};

// GoogleTest finds this by argument lookup and names the failing case by its value.
void PrintTo(const TileCase& c, std::ostream* os) { *os << "v " << c.v; }

class BlueNoiseTwoByTwo : public testing::TestWithParam<TileCase> {};

// The noise is 0, 128, 192 and 64 in reading order, so 96 lifts only the first and last pixels.
TEST_P(BlueNoiseTwoByTwo, GreyTexelsKeepGreyPixelsGrey) {
  const std::vector<uint32_t> texture = {0xFF000000u, 0xFF808080u, 0xFFC0C0C0u,
                                         0xFF404040u};
  // The product copies the value into three bytes without a carry, as it is at most 255: 32 gives
  // 0x202020.
  const uint32_t grey = 0xFF000000u | GetParam().v * 0x010101u;
  std::vector<uint32_t> pixels(4, grey);
  auto ticks = frozen_ticks();
  EXPECT_EQ(blue_noise_dither(pixels.data(), 2, 2, texture.data(), 2, 2,
                              0x010101u, 0, ticks.source(),
                              heap_working_memory()),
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

}  // namespace
}  // namespace kvo
