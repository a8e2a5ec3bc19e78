// The four level diffusers through diffuse_error, which works bands of rows
// where the processor has them, held to the scalar rows one by one: every
// width to 67 and a long one, starts inside the first row and later,
// transparent holes, levels of 0, 1 and 255 steps and mixed ones, and slices
// that end after any row.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <vector>

#include "frame/working_memory.h"
#include "reduce/diffusion_band_shape.h"
#include "reduce/diffusion_kernels.h"
#include "reduce/diffusion_row_kernels.h"
#include "reduce/error_diffusion.h"
#include "support/failing_memory.h"
#include "support/scripted_ticks.h"
#include "reduce/level_kernels.h"
#include "support/test_pictures.h"

namespace kvo {
namespace {

using test::random_argb;
using test::ScriptedTicks;

using test::NamedKernel;

// No steps, one, few in every channel, mixed up to 15 steps (the most the
// bands take), a channel of 16 or 64 steps (whose pictures go row by row),
// and 255 steps (every value its own level) alone and beside others.
const uint32_t kLevelSpecs[] = {0u,        0x010101u, 0x030303u,
                                0x070102u, 0x0F0A05u, 0x100304u,
                                0x401003u, 0x00FF03u, 0xFFFFFFu};

// Two bands and a short one for kernels of one row below or two.
constexpr int32_t kHeight = 2 * (kBandRows - 1) + 9;

// The reference: the scalar rows from `start` on, one by one, up to (not
// including) end_row.
std::vector<uint32_t> rows_one_by_one(std::vector<uint32_t> pixels,
                                      int32_t width, int32_t height,
                                      uint32_t levels, int32_t start,
                                      const DiffusionKernel& kernel,
                                      int32_t end_row) {
  const auto plan =
      prepare_diffusion_plan(kernel, levels, width, heap_working_memory());
  const PictureSize size{width, height};
  const int32_t first_row = start / width;
  for (int32_t y = first_row; y < end_row; ++y) {
    diffuse_row_scalar(pixels.data(), size, y, y == first_row ? start % width : 0,
                       *plan);
  }
  return pixels;
}

std::vector<uint32_t> one_call(std::vector<uint32_t> pixels, int32_t width,
                               int32_t height, uint32_t levels, int32_t start,
                               const DiffusionKernel& kernel) {
  auto ticks = test::frozen_ticks();
  EXPECT_EQ(diffuse_error(pixels.data(), width, height, levels, start, kernel,
                          ticks.source(), heap_working_memory()),
            width * height);
  return pixels;
}

TEST(DiffusionBands, MatchTheRowsForEveryWidthStartAndLevels) {
  std::vector<int32_t> widths;
  for (int32_t width = 1; width <= 67; ++width) widths.push_back(width);
  widths.push_back(1031);
  for (const NamedKernel& k : test::kLevelKernels) {
    SCOPED_TRACE(k.name);
    for (const int32_t width : widths) {
      const int32_t height = width > 67 ? 20 : kHeight;
      // Holes in some pictures, none in others (where no share is dropped).
      const std::vector<uint32_t> input = random_argb(
          width, height, static_cast<uint32_t>(width), width % 3 == 0 ? 0 : 6);
      // From the first pixel, inside the first row, at its last pixel, and
      // from a later row.
      const int32_t starts[] = {0, width / 2, width - 1, 3 * width + width / 3};
      for (const uint32_t levels : kLevelSpecs) {
        for (const int32_t start : starts) {
          ASSERT_EQ(one_call(input, width, height, levels, start, *k.kernel),
                    rows_one_by_one(input, width, height, levels, start,
                                    *k.kernel, height))
              << "width " << width << " levels " << std::hex << levels
              << std::dec << " start " << start;
        }
      }
    }
  }
}

// The bands hold a channel as a signed byte, value less 128, and add each
// share with signed saturation: pixels at and next to 0, 127, 128 and 255
// take the largest shares of either sign (one step, errors up to 127; and
// three steps) and come out as the rows' clamps leave them.
TEST(DiffusionBands, ClampAtBothEndsOfTheRangeAsTheRows) {
  const uint32_t kEdges[] = {0, 1, 2, 126, 127, 128, 129, 253, 254, 255};
  const int32_t width = 45;
  std::vector<uint32_t> input = random_argb(width, kHeight, 11, 0);
  uint32_t draw = 0;
  for (uint32_t& pixel : input) {
    uint32_t edged = pixel & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
      draw = draw * 1664525u + 1013904223u;
      edged |= kEdges[(draw >> 24) % std::size(kEdges)] << shift;
    }
    pixel = edged;
  }
  for (const NamedKernel& k : test::kLevelKernels) {
    SCOPED_TRACE(k.name);
    for (const uint32_t levels : {0x010101u, 0x030303u, 0x01FF03u}) {
      EXPECT_EQ(one_call(input, width, kHeight, levels, 0, *k.kernel),
                rows_one_by_one(input, width, kHeight, levels, 0, *k.kernel,
                                kHeight))
          << std::hex << levels;
    }
  }
}

// A slice that ends after row r, whichever row of a band that is, leaves the
// picture of the rows up to r done one by one, has read the clock once at
// its start and once after each row, and the call from its result finishes
// the picture of one call.
TEST(DiffusionBands, ASliceEndingAfterAnyRowLeavesTheRowsPicture) {
  const uint32_t levels = 0x030102u;
  for (const NamedKernel& k : test::kLevelKernels) {
    SCOPED_TRACE(k.name);
    for (const int32_t width : {1, 6, 45}) {
      const std::vector<uint32_t> input = random_argb(width, kHeight, 7);
      const std::vector<uint32_t> whole =
          one_call(input, width, kHeight, levels, 0, *k.kernel);
      for (const int32_t start : {0, width / 2}) {
        const int32_t first_row = start / width;
        for (int32_t last = first_row; last < kHeight; ++last) {
          // Spent at the reading after row `last`.
          std::vector<uint64_t> readings(
              static_cast<size_t>(last - first_row + 2), 0);
          readings.back() = 2000;
          ScriptedTicks ticks(readings);
          std::vector<uint32_t> pixels = input;
          const int32_t next =
              diffuse_error(pixels.data(), width, kHeight, levels, start,
                            *k.kernel, ticks.source(), heap_working_memory());
          ASSERT_EQ(next, (last + 1) * width) << "start " << start;
          EXPECT_EQ(ticks.reads(), last - first_row + 2);
          ASSERT_EQ(pixels, rows_one_by_one(input, width, kHeight, levels,
                                            start, *k.kernel, last + 1))
              << "width " << width << " start " << start << " stopped after "
              << last;
          if (start == 0 && next < width * kHeight) {
            EXPECT_EQ(one_call(pixels, width, kHeight, levels, next, *k.kernel),
                      whole)
                << "width " << width << " resumed at " << next;
          }
        }
      }
    }
  }
}

// The band's working rows are the call's second allocation where bands are
// worked: refused, the call gives 0, writes nothing and reads no clock.
TEST(DiffusionBands, WithoutMemoryForTheWorkingRowsWriteNothing) {
  const DiffusionRowKernels& kernels = choose_kernels(kDiffusionRowFamily);
  for (const NamedKernel& k : test::kLevelKernels) {
    const std::vector<uint32_t> input = random_argb(20, 9, 3);
    std::vector<uint32_t> pixels = input;
    test::FailingMemory memory(2);
    ScriptedTicks ticks({0});
    const auto plan =
        prepare_diffusion_plan(*k.kernel, 0x010101, 20, heap_working_memory());
    const bool banded =
        kernels.band != nullptr && kernels.band_fits(*plan, 20);
    const int32_t next =
        diffuse_error(pixels.data(), 20, 9, 0x010101, 0, *k.kernel,
                      ticks.source(), memory.memory());
    if (!banded) {
      EXPECT_EQ(next, 20 * 9) << k.name;
      continue;
    }
    EXPECT_EQ(next, 0) << k.name;
    EXPECT_EQ(memory.allocations(), 2) << k.name;
    EXPECT_EQ(pixels, input) << k.name;
    EXPECT_EQ(ticks.reads(), 0) << k.name;
  }
}

}  // namespace
}  // namespace kvo
