#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <tuple>
#include <vector>

#include "frame/working_memory.h"
#include "kvoDither.h"
#include "reduce/diffusion_errors.h"
#include "reduce/level_option_diffusion.h"
#include "reduce/linear_light.h"
#include "reduce/option_diffusion.h"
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

// A buffer of the size the count gives, every value `fill`.
std::vector<int32_t> error_buffer(int32_t width, int32_t kernel,
                                  int32_t fill = 0) {
  return std::vector<int32_t>(
      static_cast<size_t>(kvoDiffusionErrorCount(width, kernel)), fill);
}

struct PaletteResult {
  std::vector<uint32_t> pixels;
  std::vector<uint8_t> indices;
  std::vector<int32_t> errors;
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
                       error_buffer(width, run.kernel), 0};
  result.next = diffuse_onto_palette(
      result.pixels.data(), width, height, palette.data(),
      static_cast<int32_t>(palette.size()), run.kernel, options_of(run),
      run.strength, result.indices.data(), result.errors.data(), start, ticks,
      heap_working_memory(), kernels);
  return result;
}

// The widths the model runs visit at full strength and at part strength:
// optimised builds every width from 1 to 67, the unoptimised ones (the debug
// and sanitizer builds, some thirty times slower) every third.
// The band tests cut a run short after every row, or every fourth.
#if defined(NDEBUG)
constexpr int32_t kFullStrengthStride = 1;
constexpr int32_t kPartStrengthStride = 6;
constexpr int32_t kCutStride = 1;
#else
constexpr int32_t kFullStrengthStride = 3;
constexpr int32_t kPartStrengthStride = 11;
constexpr int32_t kCutStride = 4;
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
      std::vector<int32_t> errors = error_buffer(width, run.kernel);
      ASSERT_EQ(kvoDiffuseLevels(pixels.data(), width, height, levels,
                                 run.kernel, options_of(run), run.strength,
                                 errors.data(), 0),
                width * height);
      ASSERT_EQ(pixels, expected) << "width " << width << " levels " << levels;
    }
  }
}

// A run resumed at every returned position, the same buffer passed on,
// equals one call, buffer included; a call from any start (inside a
// right-to-left row too) with a cleared buffer is the model from there.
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
    std::vector<int32_t> errors = error_buffer(width, run.kernel);
    int32_t position = 0;
    int calls = 0;
    while (position < width * height) {
      auto ticks = row_by_row_ticks();
      const int32_t next = diffuse_onto_palette(
          pixels.data(), width, height, palette.data(), 16, run.kernel,
          options_of(run), run.strength, indices.data(), errors.data(),
          position, ticks.source(), heap_working_memory(),
          kPaletteDiffusionScalar);
      ASSERT_EQ(next, position + width - position % width);
      position = next;
      ++calls;
    }
    EXPECT_EQ(calls, height);
    EXPECT_EQ(pixels, whole.pixels) << "kernel " << run.kernel;
    EXPECT_EQ(indices, whole.indices);
    EXPECT_EQ(errors, whole.errors);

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
  std::vector<int32_t> errors = error_buffer(20, 4);
  EXPECT_EQ(kvoDiffusePalette(pixels.data(), 20, 9, palette.data(), 40, 4,
                              KVO_SERPENTINE, 256, nullptr, errors.data(), 0),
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
  bool null_errors = false;
};

const Refusal kRefusals[] = {
    {.name = "width 0", .width = 0},
    {.name = "height -1", .height = -1},
    {.name = "start -1", .start = -1},
    {.name = "start at the end", .start = 6},
    {.name = "no pixels", .null_pixels = true},
    {.name = "no errors", .null_errors = true},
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
  // Large enough for every kernel at width 3, and not cleared by a refusal.
  const std::vector<int32_t> junk(4 * 7 * 3, 12345);
  for (const Refusal& r : kRefusals) {
    std::vector<uint32_t> pixels = input;
    std::vector<uint8_t> indices(6, kUntouchedIndex);
    std::vector<int32_t> errors = junk;
    int32_t* const carried = r.null_errors ? nullptr : errors.data();
    EXPECT_EQ(kvoDiffusePalette(r.null_pixels ? nullptr : pixels.data(),
                                r.width, r.height,
                                r.null_palette ? nullptr : palette.data(),
                                r.count, r.kernel, r.options, r.strength,
                                indices.data(), carried, r.start),
              0)
        << r.name;
    EXPECT_EQ(pixels, input) << r.name;
    EXPECT_EQ(indices, std::vector<uint8_t>(6, kUntouchedIndex)) << r.name;
    EXPECT_EQ(errors, junk) << r.name;
    if (r.count != 2 && !r.null_palette) continue;
    pixels = input;
    EXPECT_EQ(kvoDiffuseLevels(r.null_pixels ? nullptr : pixels.data(),
                               r.width, r.height, 0x010101u, r.kernel,
                               r.options, r.strength, carried, r.start),
              r.null_palette ? 6 : 0)
        << r.name;
    if (!r.null_palette) {
      EXPECT_EQ(pixels, input) << r.name;
      EXPECT_EQ(errors, junk) << r.name;
    }
  }
}

// Each of the first `tables` working tables that cannot be had refuses the
// call before a byte of the picture, the plane or the error buffer changes.
void expect_allocation_failures_refuse(int32_t height, uint32_t options,
                                       int tables,
                                       const PaletteDiffusionKernels& kernels) {
  const std::vector<uint32_t> palette = {0x000000u, 0xFFFFFFu};
  const std::vector<uint32_t> input = random_argb(5, height, 14, 0);
  const auto count = static_cast<size_t>(5 * height);
  const std::vector<int32_t> junk = error_buffer(5, 0, -7);
  for (int fail_at = 1; fail_at <= tables; ++fail_at) {
    test::FailingMemory memory(fail_at);
    std::vector<uint32_t> pixels = input;
    std::vector<uint8_t> indices(count, kUntouchedIndex);
    std::vector<int32_t> errors = junk;
    auto ticks = frozen_ticks();
    EXPECT_EQ(diffuse_onto_palette(pixels.data(), 5, height, palette.data(), 2,
                                   0, options, 256, indices.data(),
                                   errors.data(), 0, ticks.source(),
                                   memory.memory(), kernels),
              0)
        << fail_at;
    EXPECT_EQ(pixels, input);
    EXPECT_EQ(indices, std::vector<uint8_t>(count, kUntouchedIndex));
    EXPECT_EQ(errors, junk);
  }
}

// The cache, and the candidate cells' places and lists.
TEST(DiffusePalette, AllocationFailuresRefuse) {
  expect_allocation_failures_refuse(5, 0, 3, kPaletteDiffusionScalar);
}

struct ErrorCount {
  int32_t width;
  int32_t kernel;
  int64_t count;
};

// Four lanes a column, two margin columns a side, a row per row reached.
const ErrorCount kErrorCounts[] = {
    {1, KVO_KERNEL_FLOYD_STEINBERG, 4 * 5 * 2},
    {100, KVO_KERNEL_SIERRA_LITE, 4 * 104 * 2},
    {3, KVO_KERNEL_ATKINSON, 4 * 7 * 3},
    {3, KVO_KERNEL_STUCKI, 4 * 7 * 3},
    {INT32_MAX, KVO_KERNEL_BURKES, int64_t{4} * (int64_t{INT32_MAX} + 4) * 2},
    {0, 0, 0},
    {-1, 0, 0},
    {5, -1, 0},
    {5, 9, 0},
};

TEST(DiffusionErrorCount, GivesTheBufferOrZero) {
  for (const ErrorCount& c : kErrorCounts) {
    EXPECT_EQ(kvoDiffusionErrorCount(c.width, c.kernel), c.count)
        << c.width << " " << c.kernel;
  }
}

// A call from 0 clears whatever the buffer holds; one from later holds
// every value it reads to the range of a real run, so that a buffer of the
// extremes (a host's mistake) still leaves every pixel on the levels and the
// palette, without an overflow (the sanitizer build checks).
TEST(DiffusionErrors, ClearedAtTheStartAndHeldLater) {
  const std::vector<uint32_t> palette = {0x000000u, 0xFFFFFFu, 0x808000u};
  const std::vector<uint32_t> input = random_argb(9, 4, 17);
  for (const ModelRun& run : every_run()) {
    auto ticks = frozen_ticks();
    const PaletteResult clean =
        run_palette(input, 9, 4, palette, run, 0, ticks.source());
    for (const int32_t fill : {INT32_MIN, INT32_MAX, -1, 70000}) {
      std::vector<uint32_t> pixels = input;
      std::vector<int32_t> errors = error_buffer(9, run.kernel, fill);
      ASSERT_EQ(kvoDiffusePalette(pixels.data(), 9, 4, palette.data(), 3,
                                  run.kernel, options_of(run), run.strength,
                                  nullptr, errors.data(), 0),
                36);
      ASSERT_EQ(pixels, clean.pixels) << fill;
      ASSERT_EQ(errors, clean.errors) << fill;

      std::vector<uint32_t> levels = input;
      errors = error_buffer(9, run.kernel, fill);
      ASSERT_EQ(kvoDiffuseLevels(levels.data(), 9, 4, 0x010101u, run.kernel,
                                 options_of(run), run.strength, errors.data(),
                                 9),
                36);
      pixels = input;
      errors = error_buffer(9, run.kernel, fill);
      ASSERT_EQ(kvoDiffusePalette(pixels.data(), 9, 4, palette.data(), 3,
                                  run.kernel, options_of(run), run.strength,
                                  nullptr, errors.data(), 9),
                36);
      for (size_t i = 9; i < input.size(); ++i) {
        if (is_transparent(input[i])) {
          ASSERT_EQ(levels[i], input[i]);
          ASSERT_EQ(pixels[i], input[i]);
          continue;
        }
        const uint32_t rgb = levels[i] & 0xFFFFFFu;
        ASSERT_TRUE(((rgb & 0xFF) == 0 || (rgb & 0xFF) == 0xFF) &&
                    ((rgb >> 8 & 0xFF) == 0 || (rgb >> 8 & 0xFF) == 0xFF) &&
                    ((rgb >> 16) == 0 || (rgb >> 16) == 0xFF))
            << std::hex << levels[i];
        ASSERT_NE(std::find(palette.begin(), palette.end(),
                            pixels[i] & 0xFFFFFFu),
                  palette.end())
            << std::hex << pixels[i];
      }
      for (const int32_t value : errors) {
        ASSERT_LE(std::abs(int64_t{value}), 2 * int64_t{kMostArrivedError});
      }
    }
  }
}

// Shares divide by a reciprocal, or shift for a power-of-two whole: every
// error of either domain, every neighbour of every kernel, strengths from
// the least to full.
TEST(ErrorShare, IsTheIntegerRule) {
  for (int32_t kernel = 0; kernel <= KVO_KERNEL_FALSE_FLOYD_STEINBERG;
       ++kernel) {
    for (const int32_t strength : {1, 77, 255, 256}) {
      DiffusionSettings settings{};
      ASSERT_TRUE(read_diffusion_settings(kernel, 0, strength, settings));
      const OptionDiffusionPlan plan = make_option_plan(settings);
      for (int k = 0; k < plan.neighbour_count; ++k) {
        const int weight = plan.neighbours[static_cast<size_t>(k)].weight;
        for (int error = -kMostLinear; error <= kMostLinear; ++error) {
          const int share =
              test::model_share(error, weight, plan.divisor, strength);
          ASSERT_EQ(error_share(error, weight, plan), share)
              << "kernel " << kernel << " strength " << strength << " error "
              << error;
          if (plan.share_shift >= 0) {
            ASSERT_EQ(shifted_share(error * weight * strength, plan), share)
                << "kernel " << kernel << " strength " << strength
                << " error " << error;
          }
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

// A buffer as a run continued from `start` might find it: random values
// within the bound in every lane, the unused fourth lane too; cleared for a
// run from 0.
std::vector<int32_t> continued_buffer(int32_t width, int32_t kernel,
                                      int32_t start, std::mt19937& generator) {
  std::vector<int32_t> errors = error_buffer(width, kernel);
  if (start == 0) return errors;
  std::uniform_int_distribution<int32_t> value(-kMostArrivedError,
                                               kMostArrivedError);
  for (int32_t& lane : errors) lane = value(generator);
  return errors;
}

// Where a twin run starts: at 0, at the second row, or inside it (a
// right-to-left row when serpentine).
int32_t twin_start(int32_t width, std::mt19937& generator) {
  return std::vector<int32_t>{0, width, width + width / 2}[generator() % 3];
}

class PaletteDiffusionTwin : public test::TwinTest<kPaletteDiffusionFamily> {};

// What the reference and the twin each start from: the input, an index
// plane not written yet and the same carried buffer.
std::array<PaletteResult, 2> twin_starts(const std::vector<uint32_t>& input,
                                         int32_t pixels,
                                         const std::vector<int32_t>& errors) {
  PaletteResult start{input,
                      std::vector<uint8_t>(static_cast<size_t>(pixels),
                                           kUntouchedIndex),
                      errors, 0};
  return {start, start};
}

// The twins differ in the nearest search, in carrying the shares along a
// row in registers and in working the rows below as one vector; here on
// pictures whose diffused colours meet many ties, with holes in every other
// one, from any start and in one call or resumed row by row.
TEST_P(PaletteDiffusionTwin, MatchesTheReference) {
  std::mt19937 generator(15);
  for (const ModelRun& run : every_run()) {
    if (run.strength == 0) continue;
    for (const int count : {1, 3, 16, 17, 100, 256}) {
      std::vector<uint32_t> palette = random_palette(count, generator);
      // Entries on a coarse grid tie often.
      for (uint32_t& entry : palette) entry &= 0xC0C0C0u;
      const int32_t width = count % 2 ? 33 : 6;
      const int32_t height = 6;
      const std::vector<uint32_t> input =
          random_argb(width, height, static_cast<uint32_t>(generator()),
                      count % 5 == 1 ? 5 : 0);
      const int32_t first = twin_start(width, generator);
      const bool row_by_row = (generator() & 1u) != 0;
      std::array<PaletteResult, 2> results = twin_starts(
          input, width * height,
          continued_buffer(width, run.kernel, first, generator));
      for (int k = 0; k < 2; ++k) {
        PaletteResult& result = results[static_cast<size_t>(k)];
        int32_t position = first;
        while (position < width * height) {
          auto ticks = row_by_row ? row_by_row_ticks() : frozen_ticks();
          position = diffuse_onto_palette(
              result.pixels.data(), width, height, palette.data(), count,
              run.kernel, options_of(run), run.strength, result.indices.data(),
              result.errors.data(), position, ticks.source(),
              heap_working_memory(), k == 0 ? scalar() : twin());
          ASSERT_GT(position, 0);
        }
      }
      SCOPED_TRACE(testing::Message()
                   << "kernel " << run.kernel << " options " << options_of(run)
                   << " strength " << run.strength << " colours " << count
                   << " start " << first);
      ASSERT_EQ(results[1].pixels, results[0].pixels);
      ASSERT_EQ(results[1].indices, results[0].indices);
      ASSERT_EQ(results[1].errors, results[0].errors);
    }
  }
}

// A run's first call from `first` cut by the clock after `cut` rows, and the
// rest in one call: what `call(position, ticks)` leaves, with the clock's
// reads of the first call.
template <typename Call>
int run_cut_short(int32_t first, int32_t cut, int32_t count, Call&& call) {
  std::vector<uint64_t> readings(static_cast<size_t>(cut) + 1, 0);
  readings.push_back(2000);
  test::ScriptedTicks cut_ticks(std::move(readings));
  int32_t position = call(first, cut_ticks.source());
  const int reads = cut_ticks.reads();
  while (position > 0 && position < count) {
    auto ticks = frozen_ticks();
    position = call(position, ticks.source());
  }
  EXPECT_EQ(position, count);
  return reads;
}

// Pictures tall enough for the twin's bands of rows in flight, every kernel
// and option, from any start and cut short after each row in turn (in the
// optimised builds): so a band is cut at every one of its rows, redone one
// by one, and resumed.
TEST_P(PaletteDiffusionTwin, BandsMatchTheReference) {
  std::mt19937 generator(21);
  const int32_t height = 19;
  for (const ModelRun& run : every_run()) {
    if (run.strength == 0) continue;
    for (int32_t cut = 1; cut <= height; cut += kCutStride) {
      const int32_t width = std::vector<int32_t>{1, 3, 10, 67}[generator() % 4];
      const int count = std::vector<int>{2, 16, 256}[generator() % 3];
      const std::vector<uint32_t> palette = random_palette(count, generator);
      const std::vector<uint32_t> input = random_argb(
          width, height, static_cast<uint32_t>(generator()), cut % 3 ? 0 : 5);
      const int32_t first = twin_start(width, generator);
      std::array<PaletteResult, 2> results = twin_starts(
          input, width * height,
          continued_buffer(width, run.kernel, first, generator));
      int reads[2];
      for (int k = 0; k < 2; ++k) {
        PaletteResult& result = results[static_cast<size_t>(k)];
        reads[k] = run_cut_short(
            first, cut, width * height, [&](int32_t position, TickSource ticks) {
              return diffuse_onto_palette(
                  result.pixels.data(), width, height, palette.data(), count,
                  run.kernel, options_of(run), run.strength,
                  result.indices.data(), result.errors.data(), position, ticks,
                  heap_working_memory(), k == 0 ? scalar() : twin());
            });
      }
      SCOPED_TRACE(testing::Message()
                   << "kernel " << run.kernel << " options " << options_of(run)
                   << " strength " << run.strength << " width " << width
                   << " start " << first << " cut " << cut);
      ASSERT_EQ(results[1].pixels, results[0].pixels);
      ASSERT_EQ(results[1].indices, results[0].indices);
      ASSERT_EQ(results[1].errors, results[0].errors);
      ASSERT_EQ(reads[1], reads[0]);
    }
  }
}

// The twin's band rows (errors, pixels, indices, linear tables) are working
// tables too, after those three.
TEST_P(PaletteDiffusionTwin, BandAllocationFailuresRefuse) {
  expect_allocation_failures_refuse(9, KVO_LINEAR_LIGHT, 7, twin());
}

KVO_INSTANTIATE_TWIN_TESTS(PaletteDiffusionTwin, kPaletteDiffusionFamily);

class LevelDiffusionTwin : public test::TwinTest<kLevelDiffusionFamily> {};

// The twin carries the shares along a row in registers and works the rows
// below as one vector: every run, widths from 1, holes in every other
// picture, coarse levels, in one call and resumed row by row, from 0 with a
// cleared buffer, from the second row or inside it with random values or
// one of the extremes.
TEST_P(LevelDiffusionTwin, MatchesTheReference) {
  std::mt19937 generator(16);
  for (const ModelRun& run : every_run()) {
    for (const int32_t width : {1, 2, 4, 5, 33, 67}) {
      const int32_t height = 6;
      const uint32_t levels = static_cast<uint32_t>(generator()) & 0x030103u;
      const std::vector<uint32_t> input = random_argb(
          width, height, static_cast<uint32_t>(generator()), width % 2 ? 0 : 5);
      const bool row_by_row = (generator() & 1u) != 0;
      const int32_t first = twin_start(width, generator);
      std::vector<uint32_t> reference = input;
      std::vector<uint32_t> twin_result = input;
      std::vector<int32_t> reference_errors =
          continued_buffer(width, run.kernel, first, generator);
      // One of the extremes, which the call holds to the bound first.
      if (first != 0 && (generator() & 1u) != 0) {
        std::fill(reference_errors.begin(), reference_errors.end(),
                  INT32_MIN + 5);
      }
      std::vector<int32_t> twin_errors = reference_errors;
      for (auto [pixels, errors, kernels] :
           {std::tuple{&reference, &reference_errors, &kLevelDiffusionScalar},
            std::tuple{&twin_result, &twin_errors, &twin()}}) {
        int32_t position = first;
        while (position < width * height) {
          auto ticks = row_by_row ? row_by_row_ticks() : frozen_ticks();
          position = diffuse_levels_with_options(
              pixels->data(), width, height, levels, run.kernel,
              options_of(run), run.strength, errors->data(), position,
              ticks.source(), heap_working_memory(), *kernels);
          ASSERT_GT(position, 0);
        }
      }
      ASSERT_EQ(twin_result, reference)
          << "kernel " << run.kernel << " options " << options_of(run)
          << " strength " << run.strength << " width " << width;
      ASSERT_EQ(twin_errors, reference_errors);
    }
  }
}

// The bands as above, onto the levels.
TEST_P(LevelDiffusionTwin, BandsMatchTheReference) {
  std::mt19937 generator(22);
  const int32_t height = 19;
  for (const ModelRun& run : every_run()) {
    if (run.strength == 0) continue;
    for (int32_t cut = 1; cut <= height; cut += kCutStride) {
      const int32_t width = std::vector<int32_t>{1, 3, 10, 67}[generator() % 4];
      const uint32_t levels = static_cast<uint32_t>(generator()) & 0x070307u;
      const std::vector<uint32_t> input = random_argb(
          width, height, static_cast<uint32_t>(generator()), cut % 3 ? 0 : 5);
      const int32_t first = twin_start(width, generator);
      std::vector<uint32_t> pixels[2] = {input, input};
      std::vector<int32_t> errors[2];
      errors[0] = continued_buffer(width, run.kernel, first, generator);
      errors[1] = errors[0];
      int reads[2];
      for (int k = 0; k < 2; ++k) {
        reads[k] = run_cut_short(
            first, cut, width * height, [&](int32_t position, TickSource ticks) {
              return diffuse_levels_with_options(
                  pixels[k].data(), width, height, levels, run.kernel,
                  options_of(run), run.strength, errors[k].data(), position,
                  ticks, heap_working_memory(), k == 0 ? scalar() : twin());
            });
      }
      SCOPED_TRACE(testing::Message()
                   << "kernel " << run.kernel << " options " << options_of(run)
                   << " strength " << run.strength << " width " << width
                   << " start " << first << " cut " << cut);
      ASSERT_EQ(pixels[1], pixels[0]);
      ASSERT_EQ(errors[1], errors[0]);
      ASSERT_EQ(reads[1], reads[0]);
    }
  }
}

// The band's levels on grids of few and of many steps, and channels of one
// level (0 steps) and of every byte its own (255 steps).
TEST_P(LevelDiffusionTwin, BandsMatchTheReferenceOnEveryLevelGrid) {
  const int32_t width = 67;
  const int32_t height = 19;
  const std::vector<uint32_t> input = random_argb(width, height, 23, 5);
  for (const uint32_t levels : {0x000000u, 0x070707u, 0x080808u, 0x07FF00u,
                                0x100701u, 0x202020u}) {
    for (const int32_t kernel :
         {KVO_KERNEL_FLOYD_STEINBERG, KVO_KERNEL_JARVIS_JUDICE_NINKE}) {
      std::vector<uint32_t> pixels[2] = {input, input};
      std::vector<int32_t> errors[2] = {error_buffer(width, kernel),
                                        error_buffer(width, kernel)};
      for (int k = 0; k < 2; ++k) {
        auto ticks = frozen_ticks();
        ASSERT_EQ(diffuse_levels_with_options(
                      pixels[k].data(), width, height, levels, kernel, 0,
                      KVO_FULL_STRENGTH, errors[k].data(), 0, ticks.source(),
                      heap_working_memory(), k == 0 ? scalar() : twin()),
                  width * height);
      }
      SCOPED_TRACE(testing::Message() << "levels " << std::hex << levels
                                      << " kernel " << kernel);
      ASSERT_EQ(pixels[1], pixels[0]);
      ASSERT_EQ(errors[1], errors[0]);
    }
  }
}

// kvoDiffuseLevels refuses no call for memory: when a band table cannot be
// had (errors, pixels, linear tables), the twin goes row by row, to the
// reference's bytes.
TEST_P(LevelDiffusionTwin, WithoutBandTablesGoesRowByRow) {
  const std::vector<uint32_t> input = random_argb(5, 9, 14, 0);
  std::vector<uint32_t> reference = input;
  std::vector<int32_t> reference_errors = error_buffer(5, 0);
  auto reference_ticks = frozen_ticks();
  ASSERT_EQ(diffuse_levels_with_options(
                reference.data(), 5, 9, 0x020202u, 0, KVO_LINEAR_LIGHT, 256,
                reference_errors.data(), 0, reference_ticks.source(),
                heap_working_memory(), scalar()),
            45);
  for (int fail_at = 1; fail_at <= 3; ++fail_at) {
    test::FailingMemory memory(fail_at);
    std::vector<uint32_t> pixels = input;
    std::vector<int32_t> errors = error_buffer(5, 0, -7);
    auto ticks = frozen_ticks();
    EXPECT_EQ(diffuse_levels_with_options(pixels.data(), 5, 9, 0x020202u, 0,
                                          KVO_LINEAR_LIGHT, 256, errors.data(),
                                          0, ticks.source(), memory.memory(),
                                          twin()),
              45)
        << fail_at;
    EXPECT_EQ(memory.allocations(), fail_at) << fail_at;
    EXPECT_EQ(pixels, reference) << fail_at;
    EXPECT_EQ(errors, reference_errors) << fail_at;
  }
}

KVO_INSTANTIATE_TWIN_TESTS(LevelDiffusionTwin, kLevelDiffusionFamily);

}  // namespace
}  // namespace kvo
