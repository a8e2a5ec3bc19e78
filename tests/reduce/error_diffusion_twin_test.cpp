#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "frame/cpu_features.h"
#include "kvoDither.h"
#include "reduce/diffusion_kernels.h"
#include "reduce/diffusion_row_kernels.h"
#include "reduce/error_diffusion.h"
#include "reduce/level_kernels.h"
#include "support/test_pictures.h"
#include "support/twin_sets.h"

namespace kvo {
namespace {

using test::random_argb;

using RowKernel = void (*)(uint32_t*, const PictureSize&, int32_t, int32_t,
                           const DiffusionPlan&);

using test::NamedKernel;

// The rows of the picture from `start` on, each handed to `row` as the walk
// hands them out.
std::vector<uint32_t> run_rows(RowKernel row, const DiffusionPlan& plan,
                               std::vector<uint32_t> pixels, int32_t width,
                               int32_t height, int32_t start) {
  const PictureSize size{width, height};
  const int32_t first_row = start / width;
  for (int32_t y = first_row; y < height; ++y) {
    row(pixels.data(), size, y, y == first_row ? start % width : 0, plan);
  }
  return pixels;
}

// Channels close to 0 and 255, so that shares are clamped at both ends.
std::vector<uint32_t> extreme_argb(int32_t width, int32_t height,
                                   uint32_t seed) {
  std::vector<uint32_t> pixels = random_argb(width, height, seed);
  for (uint32_t& pixel : pixels) {
    uint32_t squeezed = pixel & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
      const uint32_t channel = (pixel >> shift) & 0xFFu;
      squeezed |= (channel < 128 ? channel / 16 : 240 + channel % 16) << shift;
    }
    pixel = squeezed;
  }
  return pixels;
}

class DiffusionTwin : public test::TwinTest<kDiffusionRowFamily> {
 protected:
  // The twin and the reference from `start` on the same picture.
  void expect_same_rows(const DiffusionPlan& plan,
                        const std::vector<uint32_t>& input, int32_t width,
                        int32_t height, int32_t start) const {
    ASSERT_EQ(run_rows(twin().row, plan, input, width, height, start),
              run_rows(scalar().row, plan, input, width, height, start))
        << width << "x" << height << " start " << start;
  }

  void expect_same_rows(const DiffusionKernel& kernel,
                        const std::vector<uint32_t>& input, int32_t width,
                        int32_t height, uint32_t levels, int32_t start) const {
    SCOPED_TRACE(testing::Message() << "levels " << std::hex << levels);
    expect_same_rows(
        *prepare_diffusion_plan(kernel, levels, width, heap_working_memory()),
        input, width, height, start);
  }
};

uint32_t random_levels(std::mt19937& generator) {
  // Mostly few steps, where errors and so shares are large, sometimes any.
  auto steps = [&]() {
    return static_cast<uint32_t>(generator() % 4 == 0 ? generator() % 256
                                                      : generator() % 8);
  };
  return steps() << 16 | steps() << 8 | steps();
}

// Every width up to 67 and a few long rows, from every column of the first
// row: the scalar columns at both sides, the register window in between and
// the hand-over from one to the other at every possible place.
TEST_P(DiffusionTwin, MatchesTheReferenceForEveryWidthAndStartColumn) {
  std::mt19937 generator(1);
  std::vector<int32_t> widths;
  for (int32_t width = 1; width <= 67; ++width) widths.push_back(width);
  for (const int32_t width : {100, 131, 257}) widths.push_back(width);
  for (const NamedKernel& k : test::kLevelKernels) {
    SCOPED_TRACE(k.name);
    for (const int32_t width : widths) {
      const int32_t height = 4;  // rows with two, one and no rows below
      const std::vector<uint32_t> input =
          random_argb(width, height, static_cast<uint32_t>(generator()));
      const uint32_t levels = random_levels(generator);
      SCOPED_TRACE(testing::Message() << "levels " << std::hex << levels);
      const WorkingRecord<DiffusionPlan> plan = prepare_diffusion_plan(
          *k.kernel, levels, width, heap_working_memory());
      for (int32_t column = 0; column < width; ++column) {
        expect_same_rows(*plan, input, width, height, column);
      }
      // From inside a later row, where the first row handed out no shares.
      expect_same_rows(*plan, input, width, height, width + width / 2);
    }
  }
}

struct PictureKind {
  const char* name;
  std::vector<uint32_t> (*make)(int32_t width, int32_t height, uint32_t seed);
};

const PictureKind kPictureKinds[] = {
    {"no holes", [](int32_t w, int32_t h,
                    uint32_t seed) { return random_argb(w, h, seed, 0); }},
    {"every other pixel a hole",
     [](int32_t w, int32_t h, uint32_t seed) {
       return random_argb(w, h, seed, 2);
     }},
    {"all holes", [](int32_t w, int32_t h,
                     uint32_t seed) { return random_argb(w, h, seed, 1); }},
    {"runs of holes",
     [](int32_t w, int32_t h, uint32_t seed) {
       std::vector<uint32_t> pixels = random_argb(w, h, seed, 0);
       for (size_t i = 0; i < pixels.size(); ++i) {
         if (i % 23 < 5) pixels[i] &= 0x00FFFFFFu;
       }
       return pixels;
     }},
    {"channels near 0 and 255", extreme_argb},
};

TEST_P(DiffusionTwin, MatchesTheReferenceWithHolesAndClamps) {
  std::mt19937 generator(2);
  for (const NamedKernel& k : test::kLevelKernels) {
    for (const PictureKind& kind : kPictureKinds) {
      SCOPED_TRACE(testing::Message() << k.name << ", " << kind.name);
      for (const int32_t width : {9, 10, 16, 33, 200}) {
        const int32_t height = 7;
        const std::vector<uint32_t> input =
            kind.make(width, height, static_cast<uint32_t>(generator()));
        for (const uint32_t levels :
             {0u, 0x010101u, 0x030303u, 0xFFFFFFu, 0x00FF01u,
              random_levels(generator), random_levels(generator)}) {
          expect_same_rows(*k.kernel, input, width, height, levels, 0);
        }
      }
    }
  }
}

// A long picture through the whole exported call, once with this set's
// twins alone and once with the scalar kernels forced.
TEST_P(DiffusionTwin, ExportsGiveTheSamePictureWithTheScalarKernelsForced) {
  using Export = int32_t (*)(uint32_t*, int32_t, int32_t, uint32_t, int32_t);
  const Export exports[] = {kvoDiffFlDither, kvoDiffBuDither, kvoDiffS2Dither,
                            kvoDiffAtDither};
  const int32_t width = 613;
  const int32_t height = 41;
  const std::vector<uint32_t> input = random_argb(width, height, 3, 64);
  for (const Export call : exports) {
    std::vector<uint32_t> fast = input;
    {
      const ScopedCpuFeatureMask others(~uint32_t{feature_of(set())});
      ASSERT_EQ(call(fast.data(), width, height, 0x030303, 0), width * height);
    }
    std::vector<uint32_t> reference = input;
    {
      const ScopedCpuFeatureMask forced(~0u);
      ASSERT_EQ(call(reference.data(), width, height, 0x030303, 0),
                width * height);
    }
    EXPECT_EQ(fast, reference);
    EXPECT_NE(fast, input);
  }
}

KVO_INSTANTIATE_TWIN_TESTS(DiffusionTwin, kDiffusionRowFamily);

}  // namespace
}  // namespace kvo
