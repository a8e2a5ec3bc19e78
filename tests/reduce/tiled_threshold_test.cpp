#include "reduce/tiled_threshold.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "frame/cpu_features.h"
#include "kvoDither.h"
#include "reduce/blue_noise_dither.h"
#include "reduce/matrix_dither.h"
#include "reduce/threshold_references.h"
#include "support/failing_memory.h"
#include "support/kernel_rows.h"
#include "support/scripted_ticks.h"
#include "support/test_pictures.h"
#include "support/twin_sets.h"

namespace kvo {
namespace {

using test::frozen_ticks;
using test::row_by_row_ticks;
using test::ScriptedTicks;

// The two tiled threshold dithers behind one face: the tile as 32-bit cells
// (a matrix value as its bit pattern), the core with its clock, the export,
// and each dither's own defining rule to hold them to.
struct TiledDither {
  const char* name;
  std::vector<uint32_t> (*random_tile)(int32_t width, int32_t height,
                                       uint32_t seed);
  int32_t (*core)(uint32_t* pixels, int32_t width, int32_t height,
                  const uint32_t* tile, int32_t tile_width, int32_t tile_height,
                  uint32_t levels, int32_t start, TickSource ticks,
                  const WorkingMemory& memory);
  int32_t (*exported)(uint32_t* pixels, int32_t width, int32_t height,
                      const uint32_t* tile, int32_t tile_width,
                      int32_t tile_height, uint32_t levels, int32_t start);
  std::vector<uint32_t> (*reference)(std::vector<uint32_t> pixels,
                                     int32_t width,
                                     const std::vector<uint32_t>& tile,
                                     int32_t tile_width, int32_t tile_height,
                                     uint32_t levels, int32_t start);
  WorkingRecord<TiledThresholds> (*thresholds)(uint32_t levels,
                                               int64_t tile_cells);
};

void PrintTo(const TiledDither& dither, std::ostream* os) {
  *os << dither.name;
}

const int32_t* as_matrix(const uint32_t* cells) {
  return reinterpret_cast<const int32_t*>(cells);
}

std::vector<int32_t> as_matrix(const std::vector<uint32_t>& cells) {
  return {as_matrix(cells.data()), as_matrix(cells.data()) + cells.size()};
}

const TiledDither kBlueNoise = {
    "blue noise",
    // Random texels, alpha included, so a swapped byte or a misread tile
    // shows.
    [](int32_t width, int32_t height, uint32_t seed) {
      return test::random_argb(width, height, seed, 0);
    },
    &blue_noise_dither, &kvoBNoiseDither, &test::blue_noise_reference,
    [](uint32_t levels, int64_t) {
      return blue_noise_thresholds(levels, heap_working_memory());
    }};

const TiledDither kMatrix = {
    "matrix",
    [](int32_t width, int32_t height, uint32_t seed) {
      std::mt19937 generator(seed);
      const int32_t cells = width * height;
      // Values from -2 to N + 1, so cells that never or always go up occur.
      std::uniform_int_distribution<int32_t> value(-2, cells + 1);
      std::vector<uint32_t> matrix(static_cast<size_t>(cells));
      for (uint32_t& m : matrix) m = static_cast<uint32_t>(value(generator));
      return matrix;
    },
    [](uint32_t* pixels, int32_t width, int32_t height, const uint32_t* tile,
       int32_t tile_width, int32_t tile_height, uint32_t levels, int32_t start,
       TickSource ticks, const WorkingMemory& memory) {
      return matrix_dither(pixels, width, height, as_matrix(tile), tile_width,
                           tile_height, levels, start, ticks, memory);
    },
    [](uint32_t* pixels, int32_t width, int32_t height, const uint32_t* tile,
       int32_t tile_width, int32_t tile_height, uint32_t levels,
       int32_t start) {
      return kvoMatrixDither(pixels, width, height, as_matrix(tile), tile_width,
                             tile_height, levels, start);
    },
    [](std::vector<uint32_t> pixels, int32_t width,
       const std::vector<uint32_t>& tile, int32_t tile_width,
       int32_t tile_height, uint32_t levels, int32_t start) {
      return test::matrix_reference(std::move(pixels), width, as_matrix(tile),
                                    tile_width, tile_height, levels, start);
    },
    [](uint32_t levels, int64_t cells) {
      return matrix_thresholds(levels, cells, heap_working_memory());
    }};

const TiledDither kDithers[] = {kBlueNoise, kMatrix};

struct TilingCase {
  int32_t tile_width;
  int32_t tile_height;
  int32_t start;
};

void PrintTo(const TilingCase& c, std::ostream* os) {
  *os << c.tile_width << " x " << c.tile_height << " from " << c.start;
}

class TiledTiling
    : public testing::TestWithParam<std::tuple<TiledDither, TilingCase>> {};

TEST_P(TiledTiling, TilesFromTheTopLeftAndResumesMidRow) {
  const auto& [dither, c] = GetParam();
  constexpr int32_t kWidth = 7;
  constexpr int32_t kHeight = 6;
  constexpr uint32_t kLevels = 0x030507u;
  const std::vector<uint32_t> input = test::random_argb(kWidth, kHeight, 3);
  const std::vector<uint32_t> tile =
      dither.random_tile(c.tile_width, c.tile_height, 4);
  const std::vector<uint32_t> expected = dither.reference(
      input, kWidth, tile, c.tile_width, c.tile_height, kLevels, c.start);

  std::vector<uint32_t> whole = input;
  auto once = frozen_ticks();
  EXPECT_EQ(
      dither.core(whole.data(), kWidth, kHeight, tile.data(), c.tile_width,
                  c.tile_height, kLevels, c.start, once.source(),
                  heap_working_memory()),
      kWidth * kHeight);
  EXPECT_EQ(whole, expected);

  std::vector<uint32_t> sliced = input;
  auto per_row = row_by_row_ticks();
  for (int32_t next = c.start; next < kWidth * kHeight;) {
    next =
        dither.core(sliced.data(), kWidth, kHeight, tile.data(), c.tile_width,
                    c.tile_height, kLevels, next, per_row.source(),
                    heap_working_memory());
    ASSERT_GT(next, 0);
  }
  EXPECT_EQ(sliced, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, TiledTiling,
    testing::Combine(
        testing::ValuesIn(kDithers),
        testing::Values(TilingCase{1, 1, 0}, TilingCase{1, 1, 10},
                        TilingCase{3, 5, 0}, TilingCase{3, 5, 17},
                        TilingCase{2, 3, 0}, TilingCase{2, 3, 24},
                        // Larger than the picture: only its top-left is read.
                        TilingCase{11, 9, 0}, TilingCase{11, 9, 40})));

class TiledDitherTest : public testing::TestWithParam<TiledDither> {};

TEST_P(TiledDitherTest, TransparentPixelsStayAndNoStepsGiveBlack) {
  std::vector<uint32_t> pixels = {0x00123456u, 0x7F123456u, 0xFFFFFFFFu,
                                  0x00FFFFFFu};
  const std::vector<uint32_t> tile = {0xFF000000u, 0xFFFFFFFFu};
  auto ticks = frozen_ticks();
  EXPECT_EQ(GetParam().core(pixels.data(), 4, 1, tile.data(), 2, 1, 0u, 0,
                            ticks.source(), heap_working_memory()),
            4);
  EXPECT_EQ(pixels, (std::vector<uint32_t>{0x00123456u, 0x7F000000u,
                                           0xFF000000u, 0x00FFFFFFu}));
}

TEST_P(TiledDitherTest, TheExportDithersLikeItsRule) {
  const TiledDither& dither = GetParam();
  const std::vector<uint32_t> input = test::random_argb(10, 4, 6);
  const std::vector<uint32_t> tile = dither.random_tile(4, 4, 7);
  std::vector<uint32_t> by_export = input;
  EXPECT_EQ(
      dither.exported(by_export.data(), 10, 4, tile.data(), 4, 4, 0x020304u, 0),
      40);
  EXPECT_EQ(by_export, dither.reference(input, 10, tile, 4, 4, 0x020304u, 0));
}

// A call makes two allocations, its thresholds and the row kernels' cache:
// either refused, it gives 0, leaves every pixel and never starts the clock.
TEST_P(TiledDitherTest, WithoutMemoryWritesNothingAndReadsNoClock) {
  const TiledDither& dither = GetParam();
  const std::vector<uint32_t> input = test::random_argb(10, 4, 13);
  const std::vector<uint32_t> tile = dither.random_tile(4, 4, 14);
  for (const int fail_at : {1, 2}) {
    for (const int32_t start : {0, 15}) {
      std::vector<uint32_t> pixels = input;
      test::FailingMemory memory(fail_at);
      ScriptedTicks ticks({0});
      EXPECT_EQ(dither.core(pixels.data(), 10, 4, tile.data(), 4, 4,
                            0x020304u, start, ticks.source(), memory.memory()),
                0)
          << "allocation " << fail_at << " refused";
      EXPECT_EQ(memory.allocations(), fail_at);
      EXPECT_EQ(pixels, input);
      EXPECT_EQ(ticks.reads(), 0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Both, TiledDitherTest, testing::ValuesIn(kDithers));

struct Refusal {
  int32_t width;
  int32_t height;
  int32_t tile_width;
  int32_t tile_height;
  int32_t start;
  bool null_pixels;
  bool null_tile;
};

void PrintTo(const Refusal& c, std::ostream* os) {
  *os << c.width << " x " << c.height << ", tile " << c.tile_width << " x "
      << c.tile_height << " from " << c.start
      << (c.null_pixels ? ", null pixels" : "")
      << (c.null_tile ? ", null tile" : "");
}

class TiledRefusal
    : public testing::TestWithParam<std::tuple<TiledDither, Refusal>> {};

TEST_P(TiledRefusal, ReturnsZeroAndLeavesThePicture) {
  const auto& [dither, c] = GetParam();
  const std::vector<uint32_t> input = test::random_argb(4, 4, 9);
  std::vector<uint32_t> pixels = input;
  const std::vector<uint32_t> tile(4, 0xFF000000u);
  uint32_t* picture = c.null_pixels ? nullptr : pixels.data();
  const uint32_t* cells = c.null_tile ? nullptr : tile.data();
  ScriptedTicks ticks({0});
  EXPECT_EQ(dither.core(picture, c.width, c.height, cells, c.tile_width,
                        c.tile_height, 0x010101u, c.start, ticks.source(),
                        heap_working_memory()),
            0);
  EXPECT_EQ(pixels, input);
  EXPECT_EQ(ticks.reads(), 0);
  EXPECT_EQ(dither.exported(picture, c.width, c.height, cells, c.tile_width,
                            c.tile_height, 0x010101u, c.start),
            0);
  EXPECT_EQ(pixels, input);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TiledRefusal,
    testing::Combine(
        testing::ValuesIn(kDithers),
        testing::Values(Refusal{0, 4, 2, 2, 0, false, false},
                        Refusal{4, 0, 2, 2, 0, false, false},
                        Refusal{4, 4, 0, 2, 0, false, false},
                        Refusal{4, 4, 2, 0, 0, false, false},
                        Refusal{4, 4, -2, 2, 0, false, false},
                        Refusal{4, 4, 2, -2, 0, false, false},
                        Refusal{4, 4, 2, 2, -1, false, false},
                        Refusal{4, 4, 2, 2, 16, false, false},
                        Refusal{4, 4, 2, 2, 0, true, false},
                        Refusal{4, 4, 2, 2, 0, false, true},
                        // 2^31 cells: refused like a picture of that count.
                        Refusal{4, 4, 65536, 32768, 0, false, false})));

// Runs the scalar kernel and the twin over the same row from `start` and
// tells whether the twin climbed the row itself. The twin is given a cache
// that keeps no tile rows, so that it derives the row's keys for that row
// alone, as for a tile too large for the cache.
bool expect_same_row(const TiledThresholdKernels& twin,
                     const std::vector<uint32_t>& row, int32_t start,
                     const std::vector<uint32_t>& tile_row,
                     TiledThresholds& thresholds) {
  const auto tile_width = static_cast<int32_t>(tile_row.size());
  const auto count = static_cast<int32_t>(row.size()) - start;
  std::vector<uint32_t> expected = row;
  std::vector<uint32_t> actual = row;
  const WorkingRecord<TileRowCache> keeps_no_rows =
      allocate_working_record<TileRowCache>(heap_working_memory());
  keeps_no_rows->tile = nullptr;
  thresholds.cache = keeps_no_rows.get();
  kTiledThresholdScalar.row(expected.data() + start, count, tile_row.data(),
                            tile_width, start % tile_width, thresholds);
  twin.row(actual.data() + start, count, tile_row.data(), tile_width,
           start % tile_width, thresholds);
  thresholds.cache = nullptr;
  EXPECT_EQ(actual, expected);
  return twin.climbs_uncached_row(thresholds, count, tile_width);
}

class TiledTwin : public test::TwinTest<kTiledThresholdFamily,
                                        std::tuple<KernelSet, TiledDither>> {
 protected:
  const TiledDither& dither() const { return std::get<1>(GetParam()); }
};

// Rows of every width up to 67 (most of them too short for the twin to
// climb, so it must hand them on whole), then rows just long enough for it
// to climb and a little longer, from every start up to past one tile
// width, so that every starting cell and every tail length is met, for
// step counts up to the most the twin climbs and one past it.
TEST_P(TiledTwin, MatchesTheScalarKernelOnEveryTailAndStartingCell) {
  const TiledDither& dither = this->dither();
  for (const int32_t tile_width : {1, 2, 3, 7, 8, 9, 64}) {
    const std::vector<uint32_t> tile_row =
        dither.random_tile(tile_width, 1, 500 + tile_width);
    for (const uint32_t levels :
         {0x030303u, 0x010204u, 0x000718u, 0x1F0102u, 0x202020u, 0x212121u}) {
      const WorkingRecord<TiledThresholds> thresholds =
          dither.thresholds(levels, tile_width);
      int32_t shortest = 1;
      while (shortest < 8192 &&
             !twin().climbs_uncached_row(*thresholds, shortest, tile_width)) {
        ++shortest;
      }
      std::set<int32_t> widths;
      for (int32_t width = 1; width <= test::kLongestTwinRow; ++width) {
        widths.insert(width);
      }
      for (int32_t width = shortest; width < shortest + 8; ++width) {
        widths.insert(width);
      }
      bool climbed = false;
      for (const int32_t width : widths) {
        const std::vector<uint32_t> row =
            test::twin_test_row(width, 600 + width);
        for (int32_t start = 0; start < std::min(width, tile_width + 9);
             ++start) {
          climbed = expect_same_row(twin(), row, start, tile_row, *thresholds) ||
                    climbed;
          if (HasFailure()) {
            FAIL() << "tile width " << tile_width << " levels " << std::hex
                   << levels << std::dec << " width " << width << " from "
                   << start;
          }
        }
      }
      // Wider tiles need longer rows for as many key rows as levels.
      if (tile_width <= 9) {
        EXPECT_EQ(climbed, (levels & 0xFF) <= ByteLadder::kMostRungs)
            << "levels " << std::hex << levels;
      }
    }
  }
}

// A row the twin would climb, given no cache at all, goes to the scalar
// kernel whole: the twin keeps no key rows of its own on the stack.
TEST_P(TiledTwin, WithoutACacheLeavesTheRowToTheScalarKernel) {
  const std::vector<uint32_t> tile_row = dither().random_tile(8, 1, 801);
  const WorkingRecord<TiledThresholds> thresholds =
      dither().thresholds(0x030303u, 8);
  const std::vector<uint32_t> row = test::twin_test_row(4096, 802);
  ASSERT_TRUE(twin().climbs_uncached_row(*thresholds, 4096, 8));
  ASSERT_EQ(thresholds->cache, nullptr);
  std::vector<uint32_t> expected = row;
  std::vector<uint32_t> actual = row;
  kTiledThresholdScalar.row(expected.data(), 4096, tile_row.data(), 8, 3,
                            *thresholds);
  twin().row(actual.data(), 4096, tile_row.data(), 8, 3, *thresholds);
  EXPECT_EQ(actual, expected);
}

// The dither of a whole picture from `start`, in one call or row by row,
// with the twins of `set` (every other set masked), or with the scalar
// kernels forced.
std::vector<uint32_t> dither_picture(
    const TiledDither& dither, std::vector<uint32_t> pixels, int32_t width,
    const std::vector<uint32_t>& tile, int32_t tile_width, uint32_t levels,
    int32_t start, bool row_by_row, KernelSet set, bool force_scalar) {
  const auto height = static_cast<int32_t>(pixels.size()) / width;
  const auto tile_height = static_cast<int32_t>(tile.size()) / tile_width;
  const ScopedCpuFeatureMask kernels(force_scalar ? ~0u
                                                  : ~uint32_t{feature_of(set)});
  auto ticks = row_by_row ? row_by_row_ticks() : frozen_ticks();
  for (int32_t next = start; next < width * height;) {
    next = dither.core(pixels.data(), width, height, tile.data(), tile_width,
                       tile_height, levels, next, ticks.source(),
                       heap_working_memory());
    EXPECT_GT(next, 0);
    if (next <= 0) break;
  }
  return pixels;
}

// The walk gives the twin room to keep each tile row's keys for the call:
// whole pictures, from a start inside a row and row by row, come out as the
// scalar kernels make them, for tiles of one row up to more rows than that
// room holds.
TEST_P(TiledTwin, PicturesMatchTheScalarKernelsWithKeysKeptForTheCall) {
  const TiledDither& dither = this->dither();
  struct TileSize {
    int32_t width;
    int32_t height;
  };
  constexpr int32_t kWidth = 300;
  constexpr int32_t kHeight = 24;
  const std::vector<uint32_t> input =
      test::random_argb(kWidth, kHeight, 700, 9);
  for (const TileSize tile_size :
       {TileSize{1, 1}, TileSize{3, 5}, TileSize{8, 8}, TileSize{64, 64},
        TileSize{16, 600}, TileSize{200, 41}}) {
    const std::vector<uint32_t> tile =
        dither.random_tile(tile_size.width, tile_size.height, 701);
    for (const uint32_t levels : {0x030303u, 0x000718u, 0x1F0102u}) {
      for (const int32_t start : {0, 1, 455}) {
        for (const bool row_by_row : {false, true}) {
          EXPECT_EQ(dither_picture(dither, input, kWidth, tile, tile_size.width,
                                   levels, start, row_by_row, set(), false),
                    dither_picture(dither, input, kWidth, tile, tile_size.width,
                                   levels, start, row_by_row, set(), true))
              << "tile " << tile_size.width << " x " << tile_size.height
              << " levels " << std::hex << levels << std::dec << " from "
              << start << (row_by_row ? " row by row" : "");
        }
      }
    }
  }
}

KVO_INSTANTIATE_TWIN_TESTS_OVER(TiledTwin, kTiledThresholdFamily,
                                testing::ValuesIn(kDithers));

class TiledTwinRules : public test::TwinTest<kTiledThresholdFamily> {};

// Pixels whose red, green and blue each run through all 256 values.
std::vector<uint32_t> every_value_row(int32_t copies) {
  std::vector<uint32_t> row;
  for (int32_t copy = 0; copy < copies; ++copy) {
    for (uint32_t v = 0; v < 256; ++v) {
      const uint32_t green =
          (255 - v + 37 * static_cast<uint32_t>(copy)) & 0xFF;
      row.push_back(0xFF000000u | v << 16 | green << 8 | (v ^ 0x55u));
    }
  }
  return row;
}

// Every channel value against every noise value under every step count
// the twin climbs, and a few past them, which it hands on.
TEST_P(TiledTwinRules, BlueNoiseMatchesTheScalarKernelForEveryValueAndNoise) {
  const std::vector<uint32_t> row = every_value_row(1);
  for (uint32_t n = 0; n <= ByteLadder::kMostRungs + 4; ++n) {
    for (const uint32_t levels : {n * 0x010101u, n << 16 | (n / 3) << 8 | 1}) {
      const WorkingRecord<TiledThresholds> thresholds =
          blue_noise_thresholds(levels, heap_working_memory());
      ASSERT_EQ(thresholds->ladder.climbable, n <= ByteLadder::kMostRungs);
      for (uint32_t noise = 0; noise < 256; ++noise) {
        const std::vector<uint32_t> texel = {noise << 16 | (255 - noise) << 8 |
                                             (noise ^ 0xAAu)};
        expect_same_row(twin(), row, 0, texel, *thresholds);
        ASSERT_FALSE(HasFailure()) << "n " << n << " noise " << noise;
      }
    }
  }
}

// Every channel value against matrix values on, just below and just above
// every threshold, for matrices from one cell to past 2^20.
TEST_P(TiledTwinRules, MatrixMatchesTheScalarKernelAroundEveryThreshold) {
  const std::vector<uint32_t> row = every_value_row(2);
  for (const int64_t cells :
       {int64_t{1}, int64_t{16}, int64_t{64}, int64_t{1} << 20}) {
    for (const uint32_t n : {0u, 1u, 2u, 3u, 4u, 7u, 13u, 16u, 31u, 32u}) {
      const WorkingRecord<TiledThresholds> thresholds =
          matrix_thresholds(n * 0x010101u, cells, heap_working_memory());
      std::set<int32_t> keys = {INT32_MIN, INT32_MAX};
      for (const ChannelChoice& choice : thresholds->channels[0].choices) {
        keys.insert({choice.limit - 1, choice.limit, choice.limit + 1});
      }
      for (const int32_t key : keys) {
        expect_same_row(twin(), row, 0, {static_cast<uint32_t>(key)},
                        *thresholds);
        ASSERT_FALSE(HasFailure())
            << "n " << n << " N " << cells << " m " << key;
      }
    }
  }
}

KVO_INSTANTIATE_TWIN_TESTS(TiledTwinRules, kTiledThresholdFamily);

}  // namespace
}  // namespace kvo
