#include "palette/palette_mapping.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "frame/cpu_features.h"
#include "kvoDither.h"
#include "palette/dib_layout.h"
#include "palette/dib_pictures.h"
#include "support/failing_memory.h"
#include "support/scripted_ticks.h"
#include "support/twin_sets.h"
#if defined(__unix__) || defined(__APPLE__) || defined(_WIN32)
#include "palette/mapped_bytes.h"
#endif

namespace kvo {
namespace {

using test::Dib24;
using test::Dib8;
using test::FailingMemory;
using test::palette_bytes;
using test::Rgb;
using test::ScriptedTicks;
using test::SteppingTicks;

Dib24 random_picture(int32_t width, int32_t height, uint32_t seed) {
  std::mt19937 random(seed);
  Dib24 picture(width, height);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      // Few values per channel, so colours repeat and the cache is used.
      picture.set(x, y,
                  {static_cast<uint8_t>(random() % 8 * 36),
                   static_cast<uint8_t>(random() % 8 * 36),
                   static_cast<uint8_t>(random() % 4 * 85)});
    }
  }
  return picture;
}

std::vector<uint8_t> random_palette(int count, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<Rgb> colors(static_cast<std::size_t>(count));
  for (Rgb& c : colors) {
    c = {static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
         static_cast<uint8_t>(random())};
  }
  return palette_bytes(colors);
}

TEST(VRAMCopyPalMode, OneEntryGivesIndexZeroEverywhereAndKeepsPadding) {
  const Dib24 source = random_picture(5, 3, 1);
  Dib8 indices(5, 3);
  const std::vector<uint8_t> palette = palette_bytes({{1, 2, 3}});
  ASSERT_EQ(VRAMCopyPalMode(source.data(), indices.data(), 5, 3, 1,
                            palette.data(), 0),
            3);
  for (int32_t y = 0; y < 3; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      EXPECT_EQ(indices.at(x, y), x < 5 ? 0 : 0xEE) << x << ", " << y;
    }
  }
}

TEST(VRAMCopyPalMode, WidthOneRowsAreFourBytesOnBothSides) {
  Dib24 source(1, 3, 0xFF);  // padding of white, which entry 1 would match
  source.set(0, 0, {0, 0, 0});
  source.set(0, 1, {250, 250, 250});
  source.set(0, 2, {10, 0, 0});
  Dib8 indices(1, 3);
  const std::vector<uint8_t> palette =
      palette_bytes({{0, 0, 0}, {255, 255, 255}});
  ASSERT_EQ(VRAMCopyPalMode(source.data(), indices.data(), 1, 3, 2,
                            palette.data(), 0),
            3);
  const std::vector<uint8_t> expected = {0, 0xEE, 0xEE, 0xEE, 1, 0xEE,
                                         0xEE, 0xEE, 0, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(indices.bytes, expected);
}

TEST(VRAMCopyPalMode, LastRowOnly) {
  const Dib24 source = random_picture(7, 4, 2);
  const std::vector<uint8_t> palette = random_palette(9, 3);
  Dib8 whole(7, 4);
  ASSERT_EQ(VRAMCopyPalMode(source.data(), whole.data(), 7, 4, 9,
                            palette.data(), 0),
            4);
  Dib8 last(7, 4);
  ASSERT_EQ(VRAMCopyPalMode(source.data(), last.data(), 7, 4, 9,
                            palette.data(), 3),
            4);
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 7; ++x) {
      EXPECT_EQ(last.at(x, y), y == 3 ? whole.at(x, y) : 0xEE);
    }
  }
}

struct PictureCase {
  std::string name;
  int32_t width;
  int32_t height;
};

void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

// A small picture goes through the cache throughout. A picture of more than
// a thousand pixels is searched in batches where the processor has a batch
// search twin, through the cache in its last slices. The large one goes
// through the candidate cells while more than kMostCachedPixels pixels
// remain, and through the cache in its last slices.
const PictureCase kSmallPicture{"Small", 37, 23};
const PictureCase kBatchedPicture{"Batched", 45, 31};
const PictureCase kLargePicture{
    "Large", 1024, static_cast<int32_t>(kMostCachedPixels / 1024 + 8)};

class VRAMCopyPalModeSliced : public testing::TestWithParam<PictureCase> {};

// Slices of one row each, resumed at each result, give the bytes of one
// whole call; every slice does exactly one row.
TEST_P(VRAMCopyPalModeSliced, AfterEveryRowEqualsOneCall) {
  const int32_t width = GetParam().width;
  const int32_t height = GetParam().height;
  const Dib24 source = random_picture(width, height, 4);
  const std::vector<uint8_t> palette = random_palette(16, 5);

  Dib8 whole(width, height);
  SteppingTicks frozen(0);
  ASSERT_EQ(map_to_palette(source.data(), whole.data(), width, height, 16,
                           palette.data(), 0, frozen.source(),
                           heap_working_memory()),
            height);

  Dib8 sliced(width, height);
  SteppingTicks row_by_row(1001);
  int32_t row = 0;
  while (row < height) {
    const int32_t next = map_to_palette(source.data(), sliced.data(), width,
                                        height, 16, palette.data(), row,
                                        row_by_row.source(),
                                        heap_working_memory());
    ASSERT_EQ(next, row + 1);
    row = next;
  }
  EXPECT_EQ(sliced.bytes, whole.bytes);
}

INSTANTIATE_TEST_SUITE_P(Pictures, VRAMCopyPalModeSliced,
                         testing::Values(kSmallPicture, kBatchedPicture,
                                         kLargePicture),
                         [](const auto& param_info) {
                           return param_info.param.name;
                         });

// A call over more than kMostCachedPixels pixels of random colours, through
// the candidate cells of the kernels the processor runs (or the scalar ones
// where they are forced), against the whole-palette search, with palettes of
// random colours each listed twice: a duplicate, at the same distance
// everywhere, leaves its cubes without a sole entry, and the earlier index
// must win.
TEST(VRAMCopyPalMode, ManyColoursGiveTheWholePaletteSearchsIndices) {
  constexpr int32_t kWidth = 301;
  constexpr int32_t kHeight = 230;
  static_assert(int64_t{kWidth} * kHeight > kMostCachedPixels);
  std::mt19937 random(41);
  Dib24 source(kWidth, kHeight);
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      source.set(x, y,
                 {static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                  static_cast<uint8_t>(random())});
    }
  }
  for (const int distinct : {1, 7, 128}) {
    std::vector<Rgb> colours;
    for (int k = 0; k < distinct; ++k) {
      const Rgb c{static_cast<uint8_t>(random()),
                  static_cast<uint8_t>(random()),
                  static_cast<uint8_t>(random())};
      colours.push_back(c);
      colours.insert(colours.begin() + random() % colours.size(), c);
    }
    const std::vector<uint8_t> palette = palette_bytes(colours);
    const auto count = static_cast<int32_t>(colours.size());
    const ActivePalette active = load_active_palette(palette.data(), count);
    Dib8 indices(kWidth, kHeight);
    SteppingTicks frozen(0);
    ASSERT_EQ(map_to_palette(source.data(), indices.data(), kWidth, kHeight,
                             count, palette.data(), 0, frozen.source(),
                             heap_working_memory()),
              kHeight);
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x) {
        const uint8_t* pixel = source.data() + y * dib_stride(kWidth, 24) + 3 * x;
        ASSERT_EQ(indices.at(x, y),
                  nearest_palette_index(active, pixel[2], pixel[1], pixel[0]))
            << distinct << " colours, at " << x << ", " << y;
      }
    }
  }
}

// A call over more than a thousand pixels but at most kMostCachedPixels,
// searched in batches where the processor has a batch search twin, against
// the whole-palette search, with the padding of every row kept: pictures of
// random colours and of few, with a full palette of random colours, one of
// few levels whose entries tie often, and one of random colours each listed
// twice, whose own colours tie at distance 0.
TEST(VRAMCopyPalMode, ThousandsOfPixelsGiveTheWholePaletteSearchsIndices) {
  constexpr int32_t kWidth = 45;
  constexpr int32_t kHeight = 60;
  std::mt19937 random(43);
  // The levels 0, 60, ..., 240 in every channel; 48 random colours, each
  // listed again at the mirrored index.
  std::vector<Rgb> level_colours;
  for (int level = 0; level < 125; ++level) {
    level_colours.push_back({static_cast<uint8_t>(level / 25 * 60),
                             static_cast<uint8_t>(level / 5 % 5 * 60),
                             static_cast<uint8_t>(level % 5 * 60)});
  }
  std::vector<Rgb> twice_colours(96);
  for (std::size_t k = 0; k < 48; ++k) {
    twice_colours[k] = twice_colours[95 - k] = {
        static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
        static_cast<uint8_t>(random())};
  }
  Dib24 noise(kWidth, kHeight);
  Dib24 twice_drawn(kWidth, kHeight);
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      noise.set(x, y,
                {static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                 static_cast<uint8_t>(random())});
      twice_drawn.set(x, y, twice_colours[random() % twice_colours.size()]);
    }
  }
  const Dib24 few_colours = random_picture(kWidth, kHeight, 44);
  const std::vector<uint8_t> palettes[] = {random_palette(256, 45),
                                           palette_bytes(level_colours),
                                           palette_bytes(twice_colours)};
  for (const Dib24* picture :
       {&std::as_const(noise), &few_colours, &std::as_const(twice_drawn)}) {
    for (const std::vector<uint8_t>& palette : palettes) {
      const auto count = static_cast<int32_t>(palette.size() / 4);
      const ActivePalette active = load_active_palette(palette.data(), count);
      Dib8 indices(kWidth, kHeight);
      ASSERT_EQ(VRAMCopyPalMode(picture->data(), indices.data(), kWidth,
                                kHeight, count, palette.data(), 0),
                kHeight);
      for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
          const uint8_t* pixel =
              picture->data() + y * dib_stride(kWidth, 24) + 3 * x;
          ASSERT_EQ(indices.at(x, y), nearest_palette_index(active, pixel[2],
                                                            pixel[1], pixel[0]))
              << count << " entries, at " << x << ", " << y;
        }
        for (int32_t x = kWidth; x < static_cast<int32_t>(indices.stride);
             ++x) {
          ASSERT_EQ(indices.at(x, y), 0xEE) << "padding at " << x << ", " << y;
        }
      }
    }
  }
}

class PaletteRowTwin : public test::TwinTest<kPaletteMappingFamily> {};

// The twin row kernel and the scalar one, each through cells of its own,
// against the whole-palette search pixel by pixel, on a picture of few
// colours and one of random colours, each with a random palette, one of few
// levels whose entries tie often, and one of random colours each listed
// twice (a duplicate, at the same distance everywhere, leaves its cubes
// without a sole entry). The width leaves a few pixels past the last eight.
TEST_P(PaletteRowTwin, WritesTheWholePaletteSearchsBytes) {
  constexpr int32_t kWidth = 301;
  constexpr int32_t kHeight = 40;
  Dib24 noise(kWidth, kHeight);
  std::mt19937 random(31);
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      noise.set(x, y,
                {static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                 static_cast<uint8_t>(random())});
    }
  }
  const Dib24 few_colours = random_picture(kWidth, kHeight, 33);
  std::vector<Rgb> level_colours;
  std::vector<Rgb> twice_colours;
  for (int k = 0; k < 200; ++k) {
    level_colours.push_back({static_cast<uint8_t>(random() % 5 * 60),
                             static_cast<uint8_t>(random() % 5 * 60),
                             static_cast<uint8_t>(random() % 5 * 60)});
  }
  for (int k = 0; k < 40; ++k) {
    const Rgb c{static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                static_cast<uint8_t>(random())};
    twice_colours.push_back(c);
    twice_colours.insert(twice_colours.begin() + random() % twice_colours.size(),
                         c);
  }
  const std::vector<uint8_t> level_palette = palette_bytes(level_colours);
  const std::vector<uint8_t> twice_palette = palette_bytes(twice_colours);
  const std::vector<uint8_t> full_palette = random_palette(256, 32);
  const int64_t stride = dib_stride(kWidth, 24);

  for (const Dib24* picture : {&few_colours, &std::as_const(noise)}) {
    for (const std::vector<uint8_t>* entries :
         {&level_palette, &twice_palette, &full_palette}) {
      const ActivePalette palette = load_active_palette(
          entries->data(), static_cast<int>(entries->size() / 4));
      std::optional<CandidateCells> scalar_cells =
          CandidateCells::prepare(palette, heap_working_memory());
      std::optional<CandidateCells> twin_cells =
          CandidateCells::prepare(palette, heap_working_memory());
      ASSERT_TRUE(scalar_cells && twin_cells);
      for (int32_t y = 0; y < kHeight; ++y) {
        std::vector<uint8_t> expected(kWidth);
        const uint8_t* source_row = picture->data() + y * stride;
        for (int32_t x = 0; x < kWidth; ++x) {
          const uint8_t* pixel = source_row + 3 * x;
          expected[static_cast<std::size_t>(x)] = static_cast<uint8_t>(
              nearest_palette_index(palette, pixel[2], pixel[1], pixel[0]));
        }
        std::vector<uint8_t> scalar_row(kWidth, 0xEE);
        std::vector<uint8_t> twin_row(kWidth, 0xEE);
        scalar().map_row(source_row, scalar_row.data(), kWidth, *scalar_cells);
        twin().map_row(source_row, twin_row.data(), kWidth, *twin_cells);
        ASSERT_EQ(scalar_row, expected) << "row " << y;
        ASSERT_EQ(twin_row, expected) << "row " << y;
      }
    }
  }
}

KVO_INSTANTIATE_TWIN_TESTS(PaletteRowTwin, kPaletteMappingFamily);

TEST(VRAMCopyPalMode, StopsAfterTheRowThatSpentTheBudgetLeavingLaterRows) {
  const Dib24 source = random_picture(6, 8, 6);
  const std::vector<uint8_t> palette = random_palette(4, 7);
  Dib8 indices(6, 8);
  // Start 0; rows end at 1000 (go on), 1001 (stop).
  ScriptedTicks ticks({0, 1000, 1001});
  ASSERT_EQ(map_to_palette(source.data(), indices.data(), 6, 8, 4,
                           palette.data(), 1, ticks.source(),
                           heap_working_memory()),
            3);
  for (int32_t y = 0; y < 8; ++y) {
    const bool worked = y == 1 || y == 2;
    for (int32_t x = 0; x < 6; ++x) {
      EXPECT_EQ(indices.at(x, y) == 0xEE, !worked) << x << ", " << y;
    }
  }
}

// The budget is measured from after the cache is prepared: the clock is
// first read once the allocation is done, and never when it fails.
TEST(VRAMCopyPalMode, StartsTheClockAfterPreparingTheCache) {
  struct Events {
    std::string log;
  } events;
  WorkingMemory memory{[](void* context, std::size_t bytes) -> void* {
                         static_cast<Events*>(context)->log += "allocate ";
                         return allocate_from_heap(nullptr, bytes);
                       },
                       &events,
                       [](void* context, std::size_t bytes) -> void* {
                         static_cast<Events*>(context)->log += "allocate ";
                         return allocate_zeroed_from_heap(nullptr, bytes);
                       }};
  TickSource ticks{[](void* context) -> uint64_t {
                     static_cast<Events*>(context)->log += "tick ";
                     return 0;
                   },
                   &events};
  const Dib24 source = random_picture(3, 2, 8);
  const std::vector<uint8_t> palette = random_palette(2, 9);
  Dib8 indices(3, 2);
  ASSERT_EQ(map_to_palette(source.data(), indices.data(), 3, 2, 2,
                           palette.data(), 0, ticks, memory),
            2);
  EXPECT_EQ(events.log, "allocate tick tick tick ");
}

class VRAMCopyPalModeWithoutMemory
    : public testing::TestWithParam<PictureCase> {};

TEST_P(VRAMCopyPalModeWithoutMemory, WritesNothingAndReadsNoClock) {
  const int32_t width = GetParam().width;
  const int32_t height = GetParam().height;
  const Dib24 source = random_picture(width, height, 10);
  const std::vector<uint8_t> palette = random_palette(3, 11);
  Dib8 indices(width, height);
  const std::vector<uint8_t> before = indices.bytes;
  FailingMemory memory(1);
  SteppingTicks ticks(0);
  EXPECT_EQ(map_to_palette(source.data(), indices.data(), width, height, 3,
                           palette.data(), 0, ticks.source(), memory.memory()),
            0);
  EXPECT_EQ(memory.allocations(), 1);
  EXPECT_EQ(ticks.reads(), 0);
  EXPECT_EQ(indices.bytes, before);
}

INSTANTIATE_TEST_SUITE_P(Pictures, VRAMCopyPalModeWithoutMemory,
                         testing::Values(kSmallPicture, kBatchedPicture,
                                         kLargePicture),
                         [](const auto& param_info) {
                           return param_info.param.name;
                         });

struct RefusedMapping {
  std::string name;
  int32_t width;
  int32_t height;
  int32_t palette_count;
  int32_t start_row;
  bool null_source = false;
  bool null_indices = false;
  bool null_palette = false;
};

void PrintTo(const RefusedMapping& c, std::ostream* os) { *os << c.name; }

class VRAMCopyPalModeRefuses : public testing::TestWithParam<RefusedMapping> {};

TEST_P(VRAMCopyPalModeRefuses, LeavingTheIndicesAsTheyWere) {
  const RefusedMapping& c = GetParam();
  const Dib24 source = random_picture(4, 3, 12);
  const std::vector<uint8_t> palette = random_palette(256, 13);
  Dib8 indices(4, 3);
  const std::vector<uint8_t> before = indices.bytes;
  EXPECT_EQ(VRAMCopyPalMode(c.null_source ? nullptr : source.data(),
                            c.null_indices ? nullptr : indices.data(),
                            c.width, c.height, c.palette_count,
                            c.null_palette ? nullptr : palette.data(),
                            c.start_row),
            0);
  EXPECT_EQ(indices.bytes, before);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, VRAMCopyPalModeRefuses,
    testing::Values(
        RefusedMapping{"WidthZero", 0, 3, 4, 0},
        RefusedMapping{"HeightZero", 4, 0, 4, 0},
        RefusedMapping{"WidthNegative", -4, 3, 4, 0},
        RefusedMapping{"PaletteCountZero", 4, 3, 0, 0},
        RefusedMapping{"PaletteCount257", 4, 3, 257, 0},
        RefusedMapping{"StartRowNegative", 4, 3, 4, -1},
        RefusedMapping{"StartRowAtHeight", 4, 3, 4, 3},
        RefusedMapping{"StartRowMinimum", 4, 3, 4, INT32_MIN},
        // 46341^2 wraps to a negative 32-bit count; 65536 x 65537 to 65536.
        RefusedMapping{"CountBeyond31Bits", 46341, 46341, 4, 0},
        RefusedMapping{"CountWrapsToSmall", 65536, 65537, 4, 0},
        RefusedMapping{"NullSource", 4, 3, 4, 0, true},
        RefusedMapping{"NullIndices", 4, 3, 4, 0, false, true},
        RefusedMapping{"NullPalette", 4, 3, 4, 0, false, false, true}),
    [](const auto& param_info) { return param_info.param.name; });

#if defined(__unix__) || defined(__APPLE__) || defined(_WIN32)
// A picture of 1 x (2^31 - 1) pixels has rows of 4 bytes on both sides, so
// its last rows lie about 8.6 GB in: offsets formed in 32 bits would wrap.
// Only the pages of the last rows are ever touched.
TEST(VRAMCopyPalMode, ReachesRowsBeyondFourGigabytes) {
  constexpr int32_t kHeight = INT32_MAX;
  const std::size_t bytes = std::size_t{4} * kHeight;
  test::MappedBytes source(bytes);
  test::MappedBytes indices(bytes);
  if (!source.mapped() || !indices.mapped()) GTEST_SKIP() << "no address space";
  const std::size_t last = std::size_t{4} * (kHeight - 1);
  source.data()[last] = 200;         // blue: the last row is (0, 0, 200)
  source.data()[last - 4 + 1] = 90;  // green: the row before is (0, 90, 0)
  indices.data()[last - 4] = 0xEE;
  indices.data()[last] = 0xEE;
  const std::vector<uint8_t> palette =
      palette_bytes({{0, 0, 0}, {0, 0, 255}, {0, 100, 0}});
  SteppingTicks frozen(0);
  EXPECT_EQ(map_to_palette(source.data(), indices.data(), 1, kHeight, 3,
                           palette.data(), kHeight - 2, frozen.source(),
                           heap_working_memory()),
            kHeight);
  EXPECT_EQ(indices.data()[last - 4], 2);
  EXPECT_EQ(indices.data()[last], 1);
  EXPECT_EQ(indices.data()[last + 1], 0);  // padding, untouched
}
#endif

}  // namespace
}  // namespace kvo
