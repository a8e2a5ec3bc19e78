#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "frame/working_memory.h"
#include "kvoDither.h"
#include "reduce/level_option_diffusion.h"
#include "reduce/linear_light.h"
#include "reduce/palette_diffusion.h"
#include "reduce/diffusion_model.h"
#include "support/failing_memory.h"
#include "support/scripted_ticks.h"
#include "support/test_pictures.h"
#include "support/twin_sets.h"

namespace kvo {
namespace {

using test::frozen_ticks;
using test::ModelRun;
using test::random_argb;
using test::row_by_row_ticks;

constexpr uint8_t kUntouchedIndex = 0xA5;

uint32_t options_of(const ModelRun& run) {
  return (run.serpentine ? KVO_SERPENTINE : 0u) |
         (run.linear ? KVO_LINEAR_LIGHT : 0u);
}

// Random entries, with a run of duplicates so that the lowest index must win.
std::vector<uint32_t> random_palette(int count, std::mt19937& generator) {
  std::vector<uint32_t> palette(static_cast<size_t>(count));
  for (uint32_t& entry : palette) entry = static_cast<uint32_t>(generator());
  for (int k = count / 2; k + 1 < count && k < count / 2 + 3; ++k) {
    palette[static_cast<size_t>(k + 1)] =
        palette[static_cast<size_t>(k)] ^ 0xFF000000u;
  }
  return palette;
}

std::vector<ModelRun> every_run() {
  std::vector<ModelRun> runs;
  for (int kernel = 0; kernel <= KVO_KERNEL_FALSE_FLOYD_STEINBERG; ++kernel) {
    for (const bool serpentine : {false, true}) {
      for (const bool linear : {false, true}) {
        for (const int strength : {256, 0, 77}) {
          runs.push_back({kernel, serpentine, linear, strength});
        }
      }
    }
  }
  return runs;
}

struct PaletteResult {
  std::vector<uint32_t> pixels;
  std::vector<uint8_t> indices;
  int32_t next;
};

PaletteResult run_palette(std::vector<uint32_t> pixels, int32_t width,
                          int32_t height, const std::vector<uint32_t>& palette,
                          const ModelRun& run, int32_t start, TickSource ticks,
                          const PaletteDiffusionKernels& kernels =
                              kPaletteDiffusionScalar) {
  PaletteResult result{std::move(pixels),
                       std::vector<uint8_t>(static_cast<size_t>(width * height),
                                            kUntouchedIndex),
                       0};
  result.next = diffuse_onto_palette(
      result.pixels.data(), width, height, palette.data(),
      static_cast<int32_t>(palette.size()), run.kernel, options_of(run),
      run.strength, result.indices.data(), start, ticks, heap_working_memory(),
      kernels);
  return result;
}

// The widths the model runs visit at full strength and at part strength:
// optimised builds every width from 1 to 67, the unoptimised ones (the debug
// and sanitizer builds, some thirty times slower) every third.
#if defined(NDEBUG)
constexpr int32_t kFullStrengthStride = 1;
constexpr int32_t kPartStrengthStride = 6;
#else
constexpr int32_t kFullStrengthStride = 3;
constexpr int32_t kPartStrengthStride = 11;
#endif

// Every kernel, option and strength, widths 1 to 67, transparent holes and
// palettes from one entry to 256: the export's pixels and index plane are
// the model's.
TEST(DiffusePalette, FollowsTheModel) {
  std::mt19937 generator(7);
  for (const ModelRun& run : every_run()) {
    SCOPED_TRACE(testing::Message() << "kernel " << run.kernel << " options "
                                    << options_of(run) << " strength "
                                    << run.strength);
    const int32_t stride =
        run.strength == 256 ? kFullStrengthStride : kPartStrengthStride;
    for (int32_t width = 1; width <= 67; width += stride) {
      const int32_t height = 5;
      const int count = std::vector<int>{1, 2, 16, 256}[generator() % 4];
      const std::vector<uint32_t> palette = random_palette(count, generator);
      const std::vector<uint32_t> input =
          random_argb(width, height, static_cast<uint32_t>(generator()));
      std::vector<uint32_t> expected = input;
      std::vector<uint8_t> indices(static_cast<size_t>(width * height),
                                   kUntouchedIndex);
      test::model_diffuse_palette(expected, width, height, palette, run, 0,
                                  indices);
      auto ticks = frozen_ticks();
      const PaletteResult got =
          run_palette(input, width, height, palette, run, 0, ticks.source());
      ASSERT_EQ(got.next, width * height);
      ASSERT_EQ(got.pixels, expected) << "width " << width;
      ASSERT_EQ(got.indices, indices) << "width " << width;
    }
  }
}

TEST(DiffuseLevels, FollowsTheModel) {
  std::mt19937 generator(8);
  for (const ModelRun& run : every_run()) {
    SCOPED_TRACE(testing::Message() << "kernel " << run.kernel << " options "
                                    << options_of(run) << " strength "
                                    << run.strength);
    for (int32_t width = 1; width <= 67; width += 3) {
      const int32_t height = 4;
      const uint32_t levels = static_cast<uint32_t>(generator()) & 0x070307u;
      std::vector<uint32_t> pixels =
          random_argb(width, height, static_cast<uint32_t>(generator()));
      std::vector<uint32_t> expected = pixels;
      test::model_diffuse_levels(expected, width, height, levels, run, 0);
      ASSERT_EQ(kvoDiffuseLevels(pixels.data(), width, height, levels,
                                 run.kernel, options_of(run), run.strength, 0),
                width * height);
      ASSERT_EQ(pixels, expected) << "width " << width << " levels " << levels;
    }
  }
}

// The option routine itself, not only the export that hands these settings
// to the level exports' routine, gives their bytes.
TEST(DiffuseLevels, FourOldKernelsGiveTheLevelExportsBytes) {
  using LevelExport = int32_t (*)(uint32_t*, int32_t, int32_t, uint32_t,
                                  int32_t);
  const LevelExport exports[] = {kvoDiffFlDither, kvoDiffBuDither,
                                 kvoDiffS2Dither, kvoDiffAtDither};
  std::mt19937 generator(9);
  for (int kernel = 0; kernel < 4; ++kernel) {
    for (int32_t width : {1, 2, 3, 5, 17, 64, 67}) {
      const int32_t height = 6;
      const uint32_t levels = static_cast<uint32_t>(generator()) & 0x0F0F0Fu;
      const std::vector<uint32_t> input =
          random_argb(width, height, static_cast<uint32_t>(generator()));
      std::vector<uint32_t> old = input;
      std::vector<uint32_t> through_plan = input;
      std::vector<uint32_t> through_export = input;
      exports[kernel](old.data(), width, height, levels, 0);
      auto ticks = frozen_ticks();
      diffuse_levels_through_plan(through_plan.data(), width, height, levels,
                                  kernel, 0, KVO_FULL_STRENGTH, 0,
                                  ticks.source(), heap_working_memory(),
                                  kLevelDiffusionScalar);
      kvoDiffuseLevels(through_export.data(), width, height, levels, kernel, 0,
                       KVO_FULL_STRENGTH, 0);
      ASSERT_EQ(through_plan, old) << "kernel " << kernel << " width " << width;
      ASSERT_EQ(through_export, old);
    }
  }
}

// A run resumed at every returned position equals one call, and a call from
// any start (inside a right-to-left row too) is the model from there.
TEST(DiffusePalette, ResumesAndStartsAnywhere) {
  std::mt19937 generator(10);
  const int32_t width = 7;
  const int32_t height = 4;
  for (const ModelRun& run : every_run()) {
    if (run.strength != 256) continue;
    const std::vector<uint32_t> palette = random_palette(16, generator);
    const std::vector<uint32_t> input =
        random_argb(width, height, static_cast<uint32_t>(generator()));
    auto whole_ticks = frozen_ticks();
    const PaletteResult whole =
        run_palette(input, width, height, palette, run, 0, whole_ticks.source());

    std::vector<uint32_t> pixels = input;
    std::vector<uint8_t> indices(static_cast<size_t>(width * height),
                                 kUntouchedIndex);
    int32_t position = 0;
    int calls = 0;
    while (position < width * height) {
      auto ticks = row_by_row_ticks();
      const int32_t next = diffuse_onto_palette(
          pixels.data(), width, height, palette.data(), 16, run.kernel,
          options_of(run), run.strength, indices.data(), position,
          ticks.source(), heap_working_memory(), kPaletteDiffusionScalar);
      ASSERT_EQ(next, position + width - position % width);
      position = next;
      ++calls;
    }
    EXPECT_EQ(calls, height);
    EXPECT_EQ(pixels, whole.pixels) << "kernel " << run.kernel;
    EXPECT_EQ(indices, whole.indices);

    for (int32_t start = 0; start < width * height; start += 3) {
      std::vector<uint32_t> expected = input;
      std::vector<uint8_t> expected_indices(
          static_cast<size_t>(width * height), kUntouchedIndex);
      test::model_diffuse_palette(expected, width, height, palette, run, start,
                                  expected_indices);
      auto ticks = frozen_ticks();
      const PaletteResult got = run_palette(input, width, height, palette, run,
                                            start, ticks.source());
      ASSERT_EQ(got.pixels, expected) << "start " << start;
      ASSERT_EQ(got.indices, expected_indices) << "start " << start;
    }
  }
}

TEST(DiffusePalette, WritesNoIndicesWithoutAPlane) {
  std::mt19937 generator(11);
  const std::vector<uint32_t> palette = random_palette(40, generator);
  std::vector<uint32_t> pixels = random_argb(20, 9, 12);
  std::vector<uint32_t> expected = pixels;
  std::vector<uint8_t> indices(20 * 9);
  test::model_diffuse_palette(expected, 20, 9, palette, {4, true, false, 256},
                              0, indices);
  EXPECT_EQ(kvoDiffusePalette(pixels.data(), 20, 9, palette.data(), 40, 4,
                              KVO_SERPENTINE, 256, nullptr, 0),
            180);
  EXPECT_EQ(pixels, expected);
}

struct Refusal {
  const char* name;
  int32_t width = 3;
  int32_t height = 2;
  int32_t count = 2;
  int32_t kernel = 0;
  uint32_t options = 0;
  int32_t strength = 256;
  int32_t start = 0;
  bool null_pixels = false;
  bool null_palette = false;
};

const Refusal kRefusals[] = {
    {.name = "width 0", .width = 0},
    {.name = "height -1", .height = -1},
    {.name = "start -1", .start = -1},
    {.name = "start at the end", .start = 6},
    {.name = "no pixels", .null_pixels = true},
    {.name = "no palette", .null_palette = true},
    {.name = "no entries", .count = 0},
    {.name = "257 entries", .count = 257},
    {.name = "kernel -1", .kernel = -1},
    {.name = "kernel 9", .kernel = 9},
    {.name = "option bit 2", .options = 0x4u},
    {.name = "strength -1", .strength = -1},
    {.name = "strength 257", .strength = 257},
};

TEST(DiffusePalette, RefusalsLeaveEveryBufferAlone) {
  const std::vector<uint32_t> palette(257, 0x00FF8000u);
  const std::vector<uint32_t> input = random_argb(3, 2, 13, 0);
  for (const Refusal& r : kRefusals) {
    std::vector<uint32_t> pixels = input;
    std::vector<uint8_t> indices(6, kUntouchedIndex);
    EXPECT_EQ(kvoDiffusePalette(r.null_pixels ? nullptr : pixels.data(),
                                r.width, r.height,
                                r.null_palette ? nullptr : palette.data(),
                                r.count, r.kernel, r.options, r.strength,
                                indices.data(), r.start),
              0)
        << r.name;
    EXPECT_EQ(pixels, input) << r.name;
    EXPECT_EQ(indices, std::vector<uint8_t>(6, kUntouchedIndex)) << r.name;
    if (r.count != 2 && !r.null_palette) continue;
    pixels = input;
    EXPECT_EQ(kvoDiffuseLevels(r.null_pixels ? nullptr : pixels.data(),
                               r.width, r.height, 0x010101u, r.kernel,
                               r.options, r.strength, r.start),
              r.null_palette ? 6 : 0)
        << r.name;
    if (!r.null_palette) {
      EXPECT_EQ(pixels, input) << r.name;
    }
  }
}

// Each working table that cannot be had refuses the call before a byte of
// the picture or the plane changes.
TEST(DiffusePalette, AllocationFailuresRefuse) {
  const std::vector<uint32_t> palette = {0x000000u, 0xFFFFFFu};
  const std::vector<uint32_t> input = random_argb(5, 5, 14, 0);
  // The share tables, the cache, and the candidate cells' places and lists.
  for (int fail_at = 1; fail_at <= 4; ++fail_at) {
    test::FailingMemory memory(fail_at);
    std::vector<uint32_t> pixels = input;
    std::vector<uint8_t> indices(25, kUntouchedIndex);
    auto ticks = frozen_ticks();
    EXPECT_EQ(diffuse_onto_palette(pixels.data(), 5, 5, palette.data(), 2, 0,
                                   0, 256, indices.data(), 0, ticks.source(),
                                   memory.memory(), kPaletteDiffusionScalar),
              0)
        << fail_at;
    EXPECT_EQ(pixels, input);
    EXPECT_EQ(indices, std::vector<uint8_t>(25, kUntouchedIndex));
  }
  test::FailingMemory memory(1);
  std::vector<uint32_t> pixels = input;
  auto ticks = frozen_ticks();
  EXPECT_EQ(diffuse_levels_with_options(pixels.data(), 5, 5, 0x010101u, 4, 0,
                                        256, 0, ticks.source(),
                                        memory.memory()),
            0);
  EXPECT_EQ(pixels, input);
}

// Linear light divides its shares by a reciprocal: every linear error, every
// neighbour of every kernel, strengths from the least to full.
TEST(LinearLight, SharesAreTheIntegerRule) {
  for (int32_t kernel = 0; kernel <= KVO_KERNEL_FALSE_FLOYD_STEINBERG;
       ++kernel) {
    for (const int32_t strength : {1, 77, 255, 256}) {
      DiffusionSettings settings{};
      ASSERT_TRUE(read_diffusion_settings(kernel, KVO_LINEAR_LIGHT, strength,
                                          settings));
      const OptionDiffusionPlan plan =
          *prepare_option_plan(settings, heap_working_memory());
      for (int k = 0; k < plan.neighbour_count; ++k) {
        const int weight = plan.neighbours[static_cast<size_t>(k)].weight;
        for (int error = -kMostLinear; error <= kMostLinear; ++error) {
          ASSERT_EQ(option_diffusion_detail::linear_share(error, weight, plan),
                    diffusion_share(error, weight, plan.divisor, strength))
              << "kernel " << kernel << " strength " << strength << " error "
              << error;
        }
      }
    }
  }
}

TEST(LinearLight, TablesFollowTheFormula) {
  for (int byte = 0; byte < 256; ++byte) {
    EXPECT_EQ(kLinearOfByte[static_cast<size_t>(byte)],
              test::model_linear_of(byte))
        << byte;
    EXPECT_EQ(byte_of_linear(kLinearOfByte[static_cast<size_t>(byte)]), byte);
  }
  for (int linear = 0; linear <= kMostLinear; ++linear) {
    ASSERT_EQ(byte_of_linear(linear), test::model_byte_of(linear)) << linear;
  }
}

class PaletteDiffusionTwin : public test::TwinTest<kPaletteDiffusionFamily> {};

// The twins differ in the nearest search and the interior path; here on
// pictures whose diffused colours meet many ties.
TEST_P(PaletteDiffusionTwin, MatchesTheReference) {
  std::mt19937 generator(15);
  for (const ModelRun& run : every_run()) {
    if (run.strength == 0) continue;
    for (const int count : {1, 3, 16, 17, 100, 256}) {
      std::vector<uint32_t> palette = random_palette(count, generator);
      // Entries on a coarse grid tie often.
      for (uint32_t& entry : palette) entry &= 0xC0C0C0u;
      const std::vector<uint32_t> input = random_argb(
          33, 6, static_cast<uint32_t>(generator()));
      auto ticks = frozen_ticks();
      const PaletteResult reference =
          run_palette(input, 33, 6, palette, run, 0, ticks.source());
      const PaletteResult twin_result =
          run_palette(input, 33, 6, palette, run, 0, ticks.source(), twin());
      ASSERT_EQ(twin_result.pixels, reference.pixels) << count;
      ASSERT_EQ(twin_result.indices, reference.indices) << count;
    }
  }
}

KVO_INSTANTIATE_TWIN_TESTS(PaletteDiffusionTwin, kPaletteDiffusionFamily);

class LevelDiffusionTwin : public test::TwinTest<kLevelDiffusionFamily> {};

// The twin differs in the interior path: every run, widths with and without
// an interior, holes in every other picture, levels coarse enough that
// shares clamp, in one call and resumed row by row.
TEST_P(LevelDiffusionTwin, MatchesTheReference) {
  std::mt19937 generator(16);
  for (const ModelRun& run : every_run()) {
    for (const int32_t width : {1, 4, 5, 6, 33, 67}) {
      const int32_t height = 6;
      const uint32_t levels = static_cast<uint32_t>(generator()) & 0x030103u;
      const std::vector<uint32_t> input = random_argb(
          width, height, static_cast<uint32_t>(generator()), width % 2 ? 0 : 5);
      std::vector<uint32_t> reference = input;
      std::vector<uint32_t> twin_result = input;
      const bool row_by_row = (generator() & 1u) != 0;
      for (auto [pixels, kernels] :
           {std::pair{&reference, &kLevelDiffusionScalar},
            std::pair{&twin_result, &twin()}}) {
        int32_t position = 0;
        while (position < width * height) {
          auto ticks = row_by_row ? row_by_row_ticks() : frozen_ticks();
          position = diffuse_levels_through_plan(
              pixels->data(), width, height, levels, run.kernel,
              options_of(run), run.strength, position, ticks.source(),
              heap_working_memory(), *kernels);
          ASSERT_GT(position, 0);
        }
      }
      ASSERT_EQ(twin_result, reference)
          << "kernel " << run.kernel << " options " << options_of(run)
          << " strength " << run.strength << " width " << width;
    }
  }
}

KVO_INSTANTIATE_TWIN_TESTS(LevelDiffusionTwin, kLevelDiffusionFamily);

}  // namespace
}  // namespace kvo
