#include "reduce/random_dither.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <vector>

#include "kvoDither.h"
#include "support/scripted_ticks.h"
#include "support/test_pictures.h"

namespace kvo {
namespace {

using test::frozen_ticks;
using test::row_by_row_ticks;
using test::ScriptedTicks;

// A generator for tests: hands out `draws` in order (from the start again
// once they run out) and records every seeding, draw and clock reading.
class ScriptedRandom {
 public:
  explicit ScriptedRandom(std::vector<int> draws, int64_t calendar = 0)
      : draws_(std::move(draws)), calendar_(calendar) {}

  RandomSource source() {
    return {&ScriptedRandom::seed, &ScriptedRandom::draw,
            &ScriptedRandom::calendar_seconds, this};
  }

  std::vector<uint32_t> seeds;
  int draws_made = 0;
  int clock_reads = 0;

 private:
  static void seed(void* context, uint32_t value) {
    static_cast<ScriptedRandom*>(context)->seeds.push_back(value);
  }
  static int draw(void* context) {
    auto* self = static_cast<ScriptedRandom*>(context);
    const size_t at = static_cast<size_t>(self->draws_made++);
    return self->draws_[at % self->draws_.size()];
  }
  static int64_t calendar_seconds(void* context) {
    auto* self = static_cast<ScriptedRandom*>(context);
    ++self->clock_reads;
    return self->calendar_;
  }

  std::vector<int> draws_;
  int64_t calendar_;
};

std::vector<int> random_draws(size_t count, uint32_t seed) {
  std::mt19937 generator(seed);
  std::vector<int> draws(count);
  for (int& draw : draws) draw = static_cast<int>(generator() & 0x7FFFFFFFu);
  return draws;
}

struct PixelCase {
  uint32_t levels;
  uint32_t pixel;
  std::vector<int> draws;
  uint32_t expected;
  int draws_made;
};

void PrintTo(const PixelCase& c, std::ostream* os) {
  *os << std::hex << "levels 0x" << c.levels << ", pixel 0x" << c.pixel;
}

class RandomDitherPixel : public testing::TestWithParam<PixelCase> {};

TEST_P(RandomDitherPixel, DrawsInOrderAndKeepsTheAlpha) {
  const PixelCase& c = GetParam();
  uint32_t pixel = c.pixel;
  ScriptedRandom random(c.draws);
  auto ticks = frozen_ticks();
  EXPECT_EQ(random_dither(&pixel, 1, 1, c.levels, 7, 0, random.source(),
                          ticks.source()),
            1);
  EXPECT_EQ(pixel, c.expected);
  EXPECT_EQ(random.draws_made, c.draws_made);
  EXPECT_EQ(random.seeds, std::vector<uint32_t>{7});
}

INSTANTIATE_TEST_SUITE_P(
    Examples, RandomDitherPixel,
    testing::Values(
        // Red and green sit on levels; blue 128 goes up for noise 0 to 127.
        PixelCase{0x010101u, 0x80FF0080u, {200, 100, 127}, 0x80FF00FFu, 3},
        PixelCase{0x010101u, 0x80FF0080u, {0, 255, 128}, 0x80FF0000u, 3},
        // Red 64 up below 64, green 128 up below 128, blue 200 up to 200:
        // the draws go to red, green and blue in that order.
        PixelCase{0x010101u, 0xFF4080C8u, {63, 128, 201}, 0xFFFF0000u, 3},
        // Unequal step counts: a grey pixel takes three draws and may come
        // out coloured.
        PixelCase{0x020201u, 0xFF404040u, {0, 200, 0}, 0xFF8000FFu, 3},
        // No steps: everything visible goes to 0, the draws are still made.
        PixelCase{0u, 0xFF808080u, {0}, 0xFF000000u, 1},
        PixelCase{0u, 0x7F123456u, {0, 0, 0}, 0x7F000000u, 3},
        // Every value is a level: nothing changes, the draws are made.
        PixelCase{0xFFFFFFu, 0xFF123456u, {0, 0, 0}, 0xFF123456u, 3},
        PixelCase{0xFFFFFFu, 0xFF777777u, {0}, 0xFF777777u, 1},
        PixelCase{0x010101u, 0x00123456u, {0}, 0x00123456u, 0}));

TEST(RandomDither, OneGreyDrawDecidesAllThreeChannelsByItsLowByte) {
  for (int noise = 0; noise < 256; ++noise) {
    uint32_t pixel = 0xFF808080u;
    // The bits above the low byte of a draw do not count.
    ScriptedRandom random({0x5A00 + noise});
    auto ticks = frozen_ticks();
    random_dither(&pixel, 1, 1, 0x010101u, 1, 0, random.source(),
                  ticks.source());
    EXPECT_EQ(pixel, noise < 128 ? 0xFFFFFFFFu : 0xFF000000u) << noise;
    EXPECT_EQ(random.draws_made, 1);
  }
}

TEST(RandomDither, TransparentPixelsAreUntouchedAndDrawNothing) {
  std::vector<uint32_t> with_gap = {0xFF808080u, 0x00123456u, 0xFF808080u,
                                    0x00FFFFFFu};
  ScriptedRandom random({10, 200});
  auto ticks = frozen_ticks();
  EXPECT_EQ(random_dither(with_gap.data(), 4, 1, 0x010101u, 1, 0,
                          random.source(), ticks.source()),
            4);
  EXPECT_EQ(with_gap, (std::vector<uint32_t>{0xFFFFFFFFu, 0x00123456u,
                                             0xFF000000u, 0x00FFFFFFu}));
  EXPECT_EQ(random.draws_made, 2);
}

// With equal step counts a grey pixel takes one draw and its three channels
// make the same choice; every other visible pixel takes three.
TEST(RandomDither, GreyStaysGreyWithEqualStepCounts) {
  for (const uint32_t levels : {0x030303u, 0x070707u, 0x101010u, 0xFF2A2A2Au}) {
    std::vector<uint32_t> pixels = test::random_argb(13, 9, levels);
    int grey = 0;
    int other = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
      if (i % 2 == 0) {
        const uint32_t v = pixels[i] & 0xFFu;
        pixels[i] = (pixels[i] & 0xFF000000u) | v << 16 | v << 8 | v;
      }
      if ((pixels[i] >> 24) == 0) continue;
      const uint32_t rgb = pixels[i] & 0xFFFFFFu;
      if (rgb == (rgb & 0xFFu) * 0x010101u) {
        ++grey;
      } else {
        ++other;
      }
    }
    const std::vector<uint32_t> before = pixels;
    const std::vector<int> draws = random_draws(1000, levels);
    ScriptedRandom random(draws);
    auto ticks = frozen_ticks();
    random_dither(pixels.data(), 13, 9, levels, 3, 0, random.source(),
                  ticks.source());
    ASSERT_EQ(random.draws_made, grey + 3 * other) << std::hex << levels;

    const LevelTable table =
        build_level_table(static_cast<int>(levels & 0xFFu));
    size_t next_draw = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
      if ((before[i] >> 24) == 0) {
        ASSERT_EQ(pixels[i], before[i]);
        continue;
      }
      const uint32_t rgb = before[i] & 0xFFFFFFu;
      if (rgb != (rgb & 0xFFu) * 0x010101u) {
        next_draw += 3;
        continue;
      }
      const int noise = draws[next_draw++] % 256;
      const uint32_t level = threshold_level(
          table, noise_scale(table), static_cast<int>(rgb & 0xFFu), noise);
      ASSERT_EQ(pixels[i], (before[i] & 0xFF000000u) | level * 0x010101u)
          << "pixel " << i;
    }
  }
}

// Dithers a copy of `input` in a run of calls whose ticks come from
// `make_ticks`, passing `later_seed` to every call after the first.
template <typename Ticks>
std::vector<uint32_t> sliced_run(std::vector<uint32_t> pixels, int32_t width,
                                 int32_t height, uint32_t seed,
                                 uint32_t later_seed, Ticks ticks, int* calls) {
  int32_t next = 0;
  *calls = 0;
  do {
    next = random_dither(pixels.data(), width, height, 0x030405u,
                         next == 0 ? seed : later_seed, next,
                         c_library_random_source(), ticks.source());
    ++*calls;
  } while (next > 0 && next < width * height);
  return pixels;
}

TEST(RandomDither, AFixedSeedGivesOnePictureHoweverTheRunIsSliced) {
  const std::vector<uint32_t> input = test::random_argb(9, 7, 21);
  int calls = 0;
  const std::vector<uint32_t> whole =
      sliced_run(input, 9, 7, 12345, 12345, frozen_ticks(), &calls);
  EXPECT_EQ(calls, 1);
  EXPECT_NE(whole, input);

  // Every row its own call; then calls of rows 0-1, 2-4 and 5-6. The later
  // calls pass other seeds, which they must not read.
  EXPECT_EQ(sliced_run(input, 9, 7, 12345, 777, row_by_row_ticks(), &calls),
            whole);
  EXPECT_EQ(calls, 7);
  EXPECT_EQ(sliced_run(input, 9, 7, 12345, 0,
                       ScriptedTicks({0, 10, 1001, 0, 5, 6, 2000, 0}), &calls),
            whole);
  EXPECT_EQ(calls, 3);

  std::vector<uint32_t> by_export = input;
  EXPECT_EQ(kvoRandomDither(by_export.data(), 9, 7, 0x030405u, 12345, 0), 63);
  EXPECT_EQ(by_export, whole);

  EXPECT_NE(sliced_run(input, 9, 7, 54321, 54321, frozen_ticks(), &calls),
            whole);
}

TEST(RandomDither, OnlyTheCallAtStartZeroSeeds) {
  std::vector<uint32_t> pixels(12, 0xFF808080u);
  ScriptedRandom random({0, 255}, 0x123456789);
  auto ticks = frozen_ticks();

  EXPECT_EQ(random_dither(pixels.data(), 4, 3, 0x010101u, 0, 5, random.source(),
                          ticks.source()),
            12);
  EXPECT_TRUE(random.seeds.empty());
  EXPECT_EQ(random.clock_reads, 0);
  EXPECT_EQ(random.draws_made, 7);

  // Nor does a later call with a seed of its own.
  EXPECT_EQ(random_dither(pixels.data(), 4, 3, 0x010101u, 9, 11,
                          random.source(), ticks.source()),
            12);
  EXPECT_TRUE(random.seeds.empty());
  EXPECT_EQ(random.draws_made, 8);

  // Seed 0 at start 0 takes the low 32 bits of the calendar time.
  EXPECT_EQ(random_dither(pixels.data(), 4, 3, 0x010101u, 0, 0, random.source(),
                          ticks.source()),
            12);
  EXPECT_EQ(random.seeds, std::vector<uint32_t>{0x23456789u});
  EXPECT_EQ(random.clock_reads, 1);

  EXPECT_EQ(random_dither(pixels.data(), 4, 3, 0x010101u, 42, 0,
                          random.source(), ticks.source()),
            12);
  EXPECT_EQ(random.seeds, (std::vector<uint32_t>{0x23456789u, 42u}));
  EXPECT_EQ(random.clock_reads, 1);
}

TEST(RandomDither, ALaterCallLeavesTheGeneratorRunning) {
  // Two calls of one run against one call: the second call, at start > 0,
  // neither reseeds with its own seed nor restarts the first one's sequence.
  const std::vector<uint32_t> input = test::random_argb(6, 4, 5, 0);
  std::vector<uint32_t> whole = input;
  auto ticks = frozen_ticks();
  random_dither(whole.data(), 6, 4, 0x020202u, 99, 0, c_library_random_source(),
                ticks.source());

  std::vector<uint32_t> split = input;
  auto first_row = ScriptedTicks({0, 1001});
  EXPECT_EQ(random_dither(split.data(), 6, 4, 0x020202u, 99, 0,
                          c_library_random_source(), first_row.source()),
            6);
  EXPECT_EQ(random_dither(split.data(), 6, 4, 0x020202u, 99, 6,
                          c_library_random_source(), ticks.source()),
            24);
  EXPECT_EQ(split, whole);
}

struct Refusal {
  int32_t width;
  int32_t height;
  int32_t start;
  bool null_pixels;
};

void PrintTo(const Refusal& c, std::ostream* os) {
  *os << c.width << " x " << c.height << " from " << c.start
      << (c.null_pixels ? ", null pixels" : "");
}

class RandomDitherRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(RandomDitherRefusal, ReturnsZeroAndTouchesNothing) {
  const Refusal& c = GetParam();
  const std::vector<uint32_t> input = test::random_argb(4, 4, 8);
  std::vector<uint32_t> pixels = input;
  ScriptedRandom random({0});
  ScriptedTicks ticks({0});
  EXPECT_EQ(
      random_dither(c.null_pixels ? nullptr : pixels.data(), c.width, c.height,
                    0x010101u, 0, c.start, random.source(), ticks.source()),
      0);
  EXPECT_EQ(pixels, input);
  EXPECT_TRUE(random.seeds.empty());
  EXPECT_EQ(random.draws_made, 0);
  EXPECT_EQ(random.clock_reads, 0);
  EXPECT_EQ(ticks.reads(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RandomDitherRefusal,
    testing::Values(Refusal{0, 4, 0, false}, Refusal{4, 0, 0, false},
                    Refusal{-4, 4, 0, false}, Refusal{4, 4, -1, false},
                    Refusal{4, 4, 16, false}, Refusal{4, 4, 0, true},
                    // 2^31 pixels: a 32-bit count would wrap to a negative.
                    Refusal{65536, 32768, 0, false}));

TEST(RandomDither, TheExportRefusesWithZero) {
  std::vector<uint32_t> pixels(4, 0xFF808080u);
  EXPECT_EQ(kvoRandomDither(pixels.data(), 2, 2, 0x010101u, 1, 4), 0);
  EXPECT_EQ(kvoRandomDither(pixels.data(), 2, 0, 0x010101u, 1, 0), 0);
  EXPECT_EQ(pixels, std::vector<uint32_t>(4, 0xFF808080u));
}

}  // namespace
}  // namespace kvo
