#include "palette/palette_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <utility>
#include <vector>

#include "kvoDither.h"
#include "palette/color_points.h"
#include "palette/kmeans_refinement.h"
#include "palette/median_cut_boxes.h"
#include "palette/palette_builder_model.h"
#include "palette/palette_mapping.h"
#include "support/failing_memory.h"
#include "support/twin_sets.h"

namespace kvo {
namespace {

using Pixels = std::vector<uint32_t>;
using Entries = std::vector<uint32_t>;

constexpr uint32_t kUnwritten = 0xEEEEEEEEu;

// kvoBuildPalette's entries, the slots past them checked untouched.
Entries built(const Pixels& pixels, int32_t width, int32_t height,
              int32_t colors) {
  std::array<uint32_t, 257> palette;
  palette.fill(kUnwritten);
  const int32_t count =
      kvoBuildPalette(pixels.data(), width, height, colors, palette.data());
  EXPECT_TRUE(std::all_of(palette.begin() + count, palette.end(),
                          [](uint32_t slot) { return slot == kUnwritten; }));
  return Entries(palette.begin(), palette.begin() + count);
}

Entries built(const Pixels& pixels, int32_t colors) {
  return built(pixels, static_cast<int32_t>(pixels.size()), 1, colors);
}

Pixels opaque_pixels(std::initializer_list<std::pair<uint32_t, int>> runs) {
  Pixels pixels;
  for (const auto& [key, count] : runs) {
    pixels.insert(pixels.end(), size_t(count), 0xFF000000u | key);
  }
  return pixels;
}

// Colours around a few centres, as in a picture of a few objects.
Pixels clustered(int32_t count, int centres, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint32_t> keys(static_cast<size_t>(centres));
  for (uint32_t& key : keys) key = random() & 0xFFFFFF;
  std::normal_distribution<double> spread(0, 9);
  Pixels pixels(static_cast<size_t>(count));
  for (uint32_t& pixel : pixels) {
    const uint32_t centre = keys[random() % keys.size()];
    uint32_t key = 0;
    for (int shift = 16; shift >= 0; shift -= 8) {
      const int value = std::clamp(
          int(centre >> shift & 0xFF) + int(spread(random)), 0, 255);
      key |= uint32_t(value) << shift;
    }
    pixel = 0xFF000000u | key;
  }
  return pixels;
}

Pixels gradient(int32_t width, int32_t height) {
  Pixels pixels;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t red = uint32_t(x * 255 / width);
      const uint32_t green = uint32_t(y * 255 / height);
      pixels.push_back(0xFF000000u | red << 16 | green << 8 | (red ^ green));
    }
  }
  return pixels;
}

TEST(BuildPalette, CutsAtTheWeightedMedianThenRefines) {
  // Nine pixels of red 0 and one each of red 10 to 90: half the pixels lie
  // at 0, so the cut falls right after it, giving 0 and 50. The passes then
  // hand red 10, 20 and 30 in turn to the darker entry, the error falling
  // from 6000 to 4290, 3219 and 2850, and stop with the entries at 5 and 65.
  const Pixels pixels =
      opaque_pixels({{0x000000, 9}, {0x0A0000, 1}, {0x140000, 1},
                     {0x1E0000, 1}, {0x280000, 1}, {0x320000, 1},
                     {0x3C0000, 1}, {0x460000, 1}, {0x500000, 1},
                     {0x5A0000, 1}});
  EXPECT_EQ(built(pixels, 2), (Entries{0x050000, 0x410000}));
}

TEST(BuildPalette, FindsTheMeansOfEqualClustersDarkToLight) {
  // Four clusters of four pixels in a square of red and green: red is cut
  // first (its spread is the widest), then green in each half; k-means
  // moves nothing, and the means come back by luminance.
  const Pixels pixels =
      opaque_pixels({{0x0A0A0A, 2}, {0x0E0A0A, 2}, {0x0AC80A, 2},
                     {0x0EC80A, 2}, {0xC80A0A, 2}, {0xCC0A0A, 2},
                     {0xC8C80A, 2}, {0xCCC80A, 2}});
  EXPECT_EQ(built(pixels, 4),
            (Entries{0x0C0A0A, 0xCA0A0A, 0x0CC80A, 0xCAC80A}));
}

TEST(BuildPalette, GivesFewColoursBackWholeOnceEach) {
  const Pixels pixels =
      opaque_pixels({{0x000000, 4}, {0xFFFFFF, 1}, {0x808080, 2},
                     {0x000000, 3}});
  EXPECT_EQ(built(pixels, 16), (Entries{0x000000, 0x808080, 0xFFFFFF}));
  EXPECT_EQ(built(pixels, 3), (Entries{0x000000, 0x808080, 0xFFFFFF}));
  // One entry: the mean, (255 + 2 x 128) / 10 rounded.
  EXPECT_EQ(built(pixels, 1), (Entries{0x333333}));
}

TEST(BuildPalette, SkipsTransparentPixelsAndIgnoresPixelOrder) {
  Pixels pixels = clustered(3000, 12, 7);
  const Entries alone = built(pixels, 8);
  ASSERT_EQ(alone.size(), 8u);
  for (uint32_t& entry : Pixels(alone)) EXPECT_EQ(entry >> 24, 0u);
  // Transparent pixels of any colour change nothing; alpha 1 is visible.
  Pixels mixed = pixels;
  for (uint32_t i = 0; i < 500; ++i) mixed.push_back(i * 0x010203u & 0xFFFFFF);
  std::shuffle(mixed.begin(), mixed.end(), std::mt19937(3));
  EXPECT_EQ(built(mixed, 50, int32_t(mixed.size() / 50), 8), alone);
  EXPECT_EQ(built({0x00FF0000u, 0x01123456u, 0x00FFFFFFu}, 8),
            Entries{0x123456});
  // The alpha of the visible pixels plays no part.
  Pixels half = pixels;
  for (uint32_t& pixel : half) pixel = (pixel & 0xFFFFFF) | 0x80000000u;
  EXPECT_EQ(built(half, 8), alone);
}

struct ModelCase {
  const char* name;
  Pixels pixels;
  int32_t colors;
};

// The pictures cover the exact histogram, the cells (beyond 65536
// colours), few colours and boxes that run out of points to cut.
TEST(BuildPalette, EqualsThePlainModel) {
  std::mt19937 random(11);
  Pixels noise(70000);
  for (uint32_t& pixel : noise) pixel = 0xFF000000u | (random() & 0xFFFFFF);
  Pixels holes = clustered(4000, 30, 5);
  for (size_t i = 0; i < holes.size(); i += 3) holes[i] &= 0xFFFFFF;
  const std::vector<ModelCase> cases = {
      {"clusters, 16", clustered(5000, 40, 1), 16},
      {"clusters, 256", clustered(20000, 300, 2), 256},
      {"clusters, 1", clustered(500, 3, 3), 1},
      {"gradient, 64", gradient(300, 200), 64},
      {"noise in cells, 32", noise, 32},
      {"transparent holes, 20", holes, 20},
      {"two colours, 5", opaque_pixels({{0x102030, 3}, {0x405060, 1}}), 5},
  };
  for (const ModelCase& c : cases) {
    EXPECT_EQ(built(c.pixels, c.colors),
              test::model_build_palette(c.pixels, c.colors))
        << c.name;
  }
}

TEST(BuildPalette, RefinementNeverRaisesTheError) {
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    Pixels pixels = clustered(6000, 25, seed);
    ColorPoints points;
    ASSERT_TRUE(gather_color_points(pixels.data(), int32_t(pixels.size()),
                                    heap_working_memory(), points));
    std::array<uint32_t, 256> entries;
    const int32_t count = cut_into_boxes(points.points.get(), points.count,
                                         12, heap_working_memory(),
                                         entries.data());
    ASSERT_EQ(count, 12);
    const uint64_t cut = mapping_error(points.points.get(), points.count,
                                       entries.data(), count,
                                       &nearest_palette_index);
    ASSERT_TRUE(refine_by_kmeans(points.points.get(), points.count,
                                 entries.data(), count, &nearest_palette_index,
                                 heap_working_memory()));
    EXPECT_LT(mapping_error(points.points.get(), points.count, entries.data(),
                            count, &nearest_palette_index),
              cut)
        << seed;
  }
}

TEST(BuildPalette, HoldsManyColoursInCellsOfTheirMeans) {
  // 65536 colours stay exact; one more sends every pixel to its cell.
  Pixels pixels;
  for (uint32_t key = 0; key < 65536; ++key) {
    pixels.push_back(0xFF000000u | key << 8);
  }
  ColorPoints points;
  ASSERT_TRUE(gather_color_points(pixels.data(), int32_t(pixels.size()),
                                  heap_working_memory(), points));
  EXPECT_FALSE(points.binned);
  EXPECT_EQ(points.count, 65536);
  pixels.push_back(0xFF000001u);
  ASSERT_TRUE(gather_color_points(pixels.data(), int32_t(pixels.size()),
                                  heap_working_memory(), points));
  EXPECT_TRUE(points.binned);
  // Four values of red and of green a cell, 64 x 64 cells of 16 pixels at
  // the rounded mean 1.5 + 4 k, so 2 + 4 k; the first cell holds the pixel
  // of blue 1 too, and its 17 pixels give (24 + 8) / 17 = 1 in red and
  // green and (1 + 8) / 17 = 0 in blue.
  EXPECT_EQ(points.count, 64 * 64);
  std::vector<ColorPoint> cells(points.points.get(),
                                points.points.get() + points.count);
  const auto at = [&](uint32_t key) {
    return std::find_if(cells.begin(), cells.end(),
                        [key](const ColorPoint& p) { return p.key == key; });
  };
  ASSERT_NE(at(0x010100), cells.end());
  EXPECT_EQ(at(0x010100)->count, 17u);
  ASSERT_NE(at(0x06FE00), cells.end());
  EXPECT_EQ(at(0x06FE00)->count, 16u);
}

TEST(BuildPalette, RefusesBadArgumentsAndLeavesThePalette) {
  const Pixels pixels = clustered(64, 4, 9);
  const Pixels clear(16, 0x00FF0000u);
  struct Refusal {
    const char* name;
    const uint32_t* pixels;
    int32_t width;
    int32_t height;
    int32_t colors;
    bool palette;
  };
  const std::vector<Refusal> refusals = {
      {"null pixels", nullptr, 8, 8, 16, true},
      {"zero width", pixels.data(), 0, 8, 16, true},
      {"negative height", pixels.data(), 8, -1, 16, true},
      {"2^31 pixels", pixels.data(), 65536, 32768, 16, true},
      {"no colours", pixels.data(), 8, 8, 0, true},
      {"257 colours", pixels.data(), 8, 8, 257, true},
      {"null palette", pixels.data(), 8, 8, 16, false},
      {"nothing visible", clear.data(), 4, 4, 16, true},
  };
  for (const Refusal& r : refusals) {
    std::array<uint32_t, 256> palette;
    palette.fill(kUnwritten);
    EXPECT_EQ(kvoBuildPalette(r.pixels, r.width, r.height, r.colors,
                              r.palette ? palette.data() : nullptr),
              0)
        << r.name;
    EXPECT_TRUE(std::all_of(palette.begin(), palette.end(),
                            [](uint32_t slot) { return slot == kUnwritten; }))
        << r.name;
  }
}

TEST(BuildPalette, AnswersEachFailedAllocationWithZero) {
  // Beyond 65536 colours: slots, cells, points, boxes and k-means sums.
  std::mt19937 random(4);
  Pixels pixels(200000);
  for (uint32_t& pixel : pixels) pixel = 0xFF000000u | (random() & 0xFFFFFF);
  for (int fail_at = 1;; ++fail_at) {
    test::FailingMemory memory(fail_at);
    std::array<uint32_t, 256> palette;
    palette.fill(kUnwritten);
    const int32_t count =
        build_palette(pixels.data(), 400, 500, 16, palette.data(),
                      &nearest_palette_index, memory.memory());
    if (memory.allocations() < fail_at) {
      EXPECT_EQ(count, 16);
      EXPECT_EQ(fail_at, 6);
      break;
    }
    EXPECT_EQ(count, 0) << fail_at;
    EXPECT_TRUE(std::all_of(palette.begin(), palette.end(),
                            [](uint32_t slot) { return slot == kUnwritten; }))
        << fail_at;
  }
}

class BuildPaletteTwin : public test::TwinTest<kPaletteMappingFamily> {};

// The builder calls the family's nearest search; with the twin's it gives
// the reference's palette.
TEST_P(BuildPaletteTwin, GivesTheReferencesPalette) {
  const std::vector<std::pair<Pixels, int32_t>> pictures = {
      {clustered(20000, 200, 21), 256},
      {clustered(20000, 60, 22), 37},
      {gradient(256, 256), 16},
  };
  for (const auto& [pixels, colors] : pictures) {
    std::array<uint32_t, 256> reference{};
    std::array<uint32_t, 256> twinned{};
    const int32_t count = build_palette(
        pixels.data(), int32_t(pixels.size()), 1, colors, reference.data(),
        scalar().nearest, heap_working_memory());
    ASSERT_GT(count, 0);
    EXPECT_EQ(build_palette(pixels.data(), int32_t(pixels.size()), 1, colors,
                            twinned.data(), twin().nearest,
                            heap_working_memory()),
              count);
    EXPECT_EQ(twinned, reference);
  }
}

KVO_INSTANTIATE_TWIN_TESTS(BuildPaletteTwin, kPaletteMappingFamily);

}  // namespace
}  // namespace kvo
