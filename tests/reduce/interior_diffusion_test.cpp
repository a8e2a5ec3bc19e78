#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "frame/pixel_channels.h"
#include "frame/slice_walk.h"
#include "frame/working_memory.h"
#include "kvoDither.h"
#include "palette/nearest_palette.h"
#include "reduce/option_diffusion.h"
#include "support/scripted_ticks.h"
#include "support/test_pictures.h"

namespace kvo {
namespace {

// The interior path of the option diffusion held byte for byte to the
// general routine it stands in for, under the same quantiser: onto a small
// palette, some of whose entries the picture holds as they are, so that
// pixels left alone (errors of 0) and clamped shares both occur.
struct Case {
  int32_t kernel;
  uint32_t options;
  int32_t strength;
};

std::vector<Case> every_case() {
  std::vector<Case> cases;
  for (int32_t kernel = 0; kernel <= KVO_KERNEL_FALSE_FLOYD_STEINBERG;
       ++kernel) {
    for (const uint32_t options : {0u, KVO_SERPENTINE}) {
      for (const int32_t strength : {256, 0, 77, 255}) {
        cases.push_back({kernel, options, strength});
      }
    }
  }
  return cases;
}

OptionDiffusionPlan plan_of(const Case& c) {
  DiffusionSettings settings{};
  EXPECT_TRUE(read_diffusion_settings(c.kernel, c.options, c.strength, settings));
  return *prepare_option_plan(settings, heap_working_memory());
}

struct NearestQuantiser {
  const ActivePalette& active;
  const std::vector<uint32_t>& entries;

  uint32_t operator()(uint32_t pixel, int32_t) const {
    const uint8_t index = nearest_palette_index(
        active, red_of(pixel), green_of(pixel), blue_of(pixel));
    return (pixel & kAlphaMask) | (entries[index] & ~kAlphaMask);
  }
};

// Random pixels, one in `hole_one_in` transparent, one in four an entry of
// the palette as it is.
std::vector<uint32_t> picture_over(const std::vector<uint32_t>& entries,
                                   int32_t width, int32_t height,
                                   uint32_t seed, int hole_one_in) {
  std::vector<uint32_t> pixels =
      test::random_argb(width, height, seed, hole_one_in);
  std::mt19937 generator(seed);
  for (uint32_t& pixel : pixels) {
    if (generator() % 4 == 0) {
      pixel = (pixel & kAlphaMask) | (entries[generator() % entries.size()] &
                                      ~kAlphaMask);
    }
  }
  return pixels;
}

template <bool kGenerally>
std::vector<uint32_t> diffused(std::vector<uint32_t> pixels, int32_t width,
                               int32_t height, int32_t start,
                               const OptionDiffusionPlan& plan,
                               NearestQuantiser& quantise, bool row_by_row) {
  const SlicedPicture picture{{width, height}, start};
  int32_t position = start;
  while (position < width * height) {
    auto ticks = row_by_row ? test::row_by_row_ticks() : test::frozen_ticks();
    position = walk_pixels({picture.size, position}, ticks.source(),
                           [&](int32_t row, int32_t done) {
                             if constexpr (kGenerally) {
                               diffuse_option_row_generally(
                                   pixels.data(), picture.size, row, done,
                                   plan, quantise);
                             } else {
                               diffuse_option_row(pixels.data(), picture.size,
                                                  row, done, plan, quantise);
                             }
                           });
  }
  return pixels;
}

std::vector<uint32_t> random_entries(int count, std::mt19937& generator) {
  std::vector<uint32_t> entries(static_cast<size_t>(count));
  for (uint32_t& entry : entries) entry = static_cast<uint32_t>(generator());
  return entries;
}

// Every kernel, serpentine or not and four strengths, widths 1 to 67 and a
// few large, with and without holes, in one call and resumed row by row.
TEST(InteriorDiffusion, EqualsTheGeneralRoutine) {
  std::mt19937 generator(31);
  std::vector<int32_t> widths;
  for (int32_t width = 1; width <= 67; ++width) widths.push_back(width);
  for (const int32_t width : {255, 256, 1000, 1031}) widths.push_back(width);
  for (const Case& c : every_case()) {
    SCOPED_TRACE(testing::Message() << "kernel " << c.kernel << " options "
                                    << c.options << " strength " << c.strength);
    const OptionDiffusionPlan plan = plan_of(c);
    for (const int32_t width : widths) {
      const int32_t height = width > 67 ? 4 : 6;
      const std::vector<uint32_t> entries =
          random_entries(1 + static_cast<int>(generator() % 24), generator);
      const ActivePalette active = load_active_palette_words(
          entries.data(), static_cast<int>(entries.size()));
      NearestQuantiser quantise{active, entries};
      for (const int hole_one_in : {0, 5}) {
        const std::vector<uint32_t> input =
            picture_over(entries, width, height,
                         static_cast<uint32_t>(generator()), hole_one_in);
        const bool row_by_row = (generator() & 1u) != 0;
        ASSERT_EQ(diffused<false>(input, width, height, 0, plan, quantise,
                                  row_by_row),
                  diffused<true>(input, width, height, 0, plan, quantise,
                                 false))
            << "width " << width << " holes " << hole_one_in;
      }
    }
  }
}

// A call from every start, the first row entered part way along it (right
// to left too), is the general routine's from there.
TEST(InteriorDiffusion, StartsAnywhere) {
  std::mt19937 generator(32);
  const int32_t width = 9;
  const int32_t height = 5;
  for (const Case& c : every_case()) {
    if (c.strength != 256) continue;
    const OptionDiffusionPlan plan = plan_of(c);
    const std::vector<uint32_t> entries = random_entries(12, generator);
    const ActivePalette active = load_active_palette_words(
        entries.data(), static_cast<int>(entries.size()));
    NearestQuantiser quantise{active, entries};
    const std::vector<uint32_t> input = picture_over(
        entries, width, height, static_cast<uint32_t>(generator()), 6);
    for (int32_t start = 0; start < width * height; ++start) {
      ASSERT_EQ(
          diffused<false>(input, width, height, start, plan, quantise, false),
          diffused<true>(input, width, height, start, plan, quantise, false))
          << "kernel " << c.kernel << " options " << c.options << " start "
          << start;
    }
  }
}

}  // namespace
}  // namespace kvo
