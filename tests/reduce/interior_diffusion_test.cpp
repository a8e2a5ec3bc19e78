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
#include "reduce/palette_diffusion.h"
#include "support/scripted_ticks.h"
#include "support/test_pictures.h"
#include "support/twin_sets.h"

namespace kvo {
namespace {

// The palette diffuser of every twin set, whose rows take the interior
// paths, held byte for byte to the general routine alone under the plain
// nearest search: onto small palettes, some of whose entries the picture
// holds as they are, so that pixels left alone (errors of 0) and clamped
// shares both occur.
struct Case {
  int32_t kernel;
  uint32_t options;
  int32_t strength;
};

std::vector<Case> every_case() {
  std::vector<Case> cases;
  for (int32_t kernel = 0; kernel <= KVO_KERNEL_FALSE_FLOYD_STEINBERG;
       ++kernel) {
    for (const uint32_t options :
         {0u, KVO_SERPENTINE, KVO_LINEAR_LIGHT,
          KVO_SERPENTINE | KVO_LINEAR_LIGHT}) {
      for (const int32_t strength : {256, 0, 77, 255}) {
        // Linear light's shares are formed, not looked up: two strengths.
        const bool linear = (options & KVO_LINEAR_LIGHT) != 0;
        if (linear && (strength == 0 || strength == 255)) continue;
        cases.push_back({kernel, options, strength});
      }
    }
  }
  return cases;
}

struct NearestQuantiser {
  const ActivePalette& active;
  const std::vector<uint32_t>& entries;
  std::vector<uint8_t>& indices;

  uint32_t operator()(uint32_t pixel, int32_t at) const {
    const uint8_t index = nearest_palette_index(
        active, red_of(pixel), green_of(pixel), blue_of(pixel));
    indices[static_cast<size_t>(at)] = index;
    return (pixel & kAlphaMask) | (entries[index] & ~kAlphaMask);
  }
};

constexpr uint8_t kUntouchedIndex = 0x5A;

struct Diffused {
  std::vector<uint32_t> pixels;
  std::vector<uint8_t> indices;

  bool operator==(const Diffused&) const = default;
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

// The general routine alone, from `start` in one walk.
Diffused generally(std::vector<uint32_t> pixels, int32_t width, int32_t height,
                   int32_t start, const Case& c,
                   const std::vector<uint32_t>& entries) {
  DiffusionSettings settings{};
  EXPECT_TRUE(
      read_diffusion_settings(c.kernel, c.options, c.strength, settings));
  const OptionDiffusionPlan plan =
      *prepare_option_plan(settings, heap_working_memory());
  const ActivePalette active = load_active_palette_words(
      entries.data(), static_cast<int>(entries.size()));
  Diffused result{std::move(pixels),
                  std::vector<uint8_t>(static_cast<size_t>(width * height),
                                       kUntouchedIndex)};
  NearestQuantiser quantise{active, entries, result.indices};
  const PictureSize size{width, height};
  auto ticks = test::frozen_ticks();
  walk_pixels({size, start}, ticks.source(), [&](int32_t row, int32_t done) {
    diffuse_option_row_generally(result.pixels.data(), size, row, done, plan,
                                 quantise);
  });
  return result;
}

// The diffuser with `kernels`, from `start`, in one call or resumed at every
// row.
Diffused through(std::vector<uint32_t> pixels, int32_t width, int32_t height,
                 int32_t start, const Case& c,
                 const std::vector<uint32_t>& entries, bool row_by_row,
                 const PaletteDiffusionKernels& kernels) {
  Diffused result{std::move(pixels),
                  std::vector<uint8_t>(static_cast<size_t>(width * height),
                                       kUntouchedIndex)};
  int32_t position = start;
  while (position < width * height) {
    auto ticks = row_by_row ? test::row_by_row_ticks() : test::frozen_ticks();
    position = diffuse_onto_palette(
        result.pixels.data(), width, height, entries.data(),
        static_cast<int32_t>(entries.size()), c.kernel, c.options, c.strength,
        result.indices.data(), position, ticks.source(), heap_working_memory(),
        kernels);
    EXPECT_GT(position, 0);
    if (position == 0) break;
  }
  return result;
}

std::vector<uint32_t> random_entries(int count, std::mt19937& generator) {
  std::vector<uint32_t> entries(static_cast<size_t>(count));
  for (uint32_t& entry : entries) entry = static_cast<uint32_t>(generator());
  return entries;
}

// The widths visited at full strength and at part strength, and the large
// ones. Optimised builds visit every width from 1 to 67; the unoptimised
// ones (the debug and sanitizer builds, whose reference searches run some
// thirty times slower) every third, which still holds each kernel's reach
// at both ends of a row, and one large width.
#if defined(NDEBUG)
constexpr int32_t kFullStrengthStride = 1;
constexpr int32_t kPartStrengthStride = 6;
const std::vector<int32_t> kLargeWidths = {256, 1031};
#else
constexpr int32_t kFullStrengthStride = 3;
constexpr int32_t kPartStrengthStride = 11;
const std::vector<int32_t> kLargeWidths = {256};
#endif

// Every kernel, serpentine or not, in linear light or not, four strengths,
// widths 1 to 67 (fewer at part strength) and a few large, with and
// without holes, in one call or resumed row by row.
void expect_general_bytes(const PaletteDiffusionKernels& kernels) {
  std::mt19937 generator(31);
  for (const Case& c : every_case()) {
    SCOPED_TRACE(testing::Message() << "kernel " << c.kernel << " options "
                                    << c.options << " strength " << c.strength);
    std::vector<int32_t> widths;
    const int32_t stride =
        c.strength == 256 ? kFullStrengthStride : kPartStrengthStride;
    for (int32_t width = 1; width <= 67; width += stride) {
      widths.push_back(width);
    }
    if (c.strength == 256) {
      widths.insert(widths.end(), kLargeWidths.begin(), kLargeWidths.end());
    }
    for (const int32_t width : widths) {
      const int32_t height = width > 67 ? 4 : 6;
      // A full palette now and then: its cells are dear to list.
      const int count =
          std::vector<int>{1, 5, 24, 60, 5, 24, 60, 256}[generator() % 8];
      const std::vector<uint32_t> entries = random_entries(count, generator);
      // Holes in every other picture.
      const int hole_one_in = width % 2 == 0 ? 5 : 0;
      const std::vector<uint32_t> input = picture_over(
          entries, width, height, static_cast<uint32_t>(generator()),
          hole_one_in);
      const bool row_by_row = (generator() & 1u) != 0;
      ASSERT_EQ(
          through(input, width, height, 0, c, entries, row_by_row, kernels),
          generally(input, width, height, 0, c, entries))
          << "width " << width << " holes " << hole_one_in;
    }
  }
}

// A call from every start, the first row entered part way along it (right
// to left too), is the general routine's from there.
void expect_general_bytes_from_every_start(
    const PaletteDiffusionKernels& kernels) {
  std::mt19937 generator(32);
  const int32_t width = 9;
  const int32_t height = 5;
  for (const Case& c : every_case()) {
    if (c.strength != 256) continue;
    const std::vector<uint32_t> entries = random_entries(12, generator);
    const std::vector<uint32_t> input = picture_over(
        entries, width, height, static_cast<uint32_t>(generator()), 6);
    for (int32_t start = 0; start < width * height; ++start) {
      ASSERT_EQ(through(input, width, height, start, c, entries, false,
                        kernels),
                generally(input, width, height, start, c, entries))
          << "kernel " << c.kernel << " options " << c.options << " start "
          << start;
    }
  }
}

TEST(InteriorDiffusion, ScalarEqualsTheGeneralRoutine) {
  expect_general_bytes(kPaletteDiffusionScalar);
  expect_general_bytes_from_every_start(kPaletteDiffusionScalar);
}

class InteriorDiffusionTwin
    : public test::TwinTest<kPaletteDiffusionFamily> {};

TEST_P(InteriorDiffusionTwin, EqualsTheGeneralRoutine) {
  expect_general_bytes(twin());
  expect_general_bytes_from_every_start(twin());
}

KVO_INSTANTIATE_TWIN_TESTS(InteriorDiffusionTwin, kPaletteDiffusionFamily);

}  // namespace
}  // namespace kvo
