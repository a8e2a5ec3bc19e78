/*
 * Checks the ordered, blue noise and random palette dithers against a separate reference model,
 * comparing both the pixels and the index plane. Each dither is bundled with three ways to run it:
 * its export, its internal function with a clock and working memory passed in, and the model.
 * Comparisons over palettes, spreads, widths and tiles go through one helper, which calls the
 * export again from each returned pixel position until the picture is done. Tests of resuming and
 * failed allocations use the internal function, where the clock and the memory can be controlled.
 * Refused arguments must return 0 and leave the buffers alone.
 */
#include "palette/palette_threshold.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "kvoDither.h"
#include "palette/threshold_model.h"
#include "support/failing_memory.h"
#include "support/scripted_ticks.h"
#include "support/test_pictures.h"

namespace kvo {
namespace {

using test::threshold_model;
using test::ThresholdModelResult;
using Pixels = std::vector<uint32_t>;
using Indices = std::vector<uint8_t>;

// The output sequence of std::mt19937 is fixed by the standard, so a seed gives the same palette
// on every platform and a failure can be repeated. With one seed, a shorter palette is the
// beginning of a longer one.
Pixels random_palette_entries(int count, uint32_t seed) {
  std::mt19937 random(seed);
  Pixels palette(static_cast<std::size_t>(count));
  // The top byte is noise: it must be ignored.
  for (uint32_t& entry : palette) entry = static_cast<uint32_t>(random());
  return palette;
}

// The name goes into the failure message; the number of entries is the palette count handed to the
// dither.
struct PaletteCase {
  const char* name;
  Pixels entries;
};

std::vector<PaletteCase> palette_cases() {
  // Entries 3, 7 and 9 share one colour, as do 0 and 11. Such ties cannot show in the colours,
  // only in the index plane, so the dither must settle them as the model does. Entry 9 differs
  // from entry 3 in its top byte alone, so comparing whole words would miss that tie.
  Pixels duplicates = random_palette_entries(12, 5);
  duplicates[7] = duplicates[3];
  duplicates[9] = duplicates[3] ^ 0xFF000000u;  // the same colour again
  duplicates[11] = duplicates[0];
  return {
      {"one entry", {0x00336699u}},
      {"black and white", {0x000000u, 0xFFFFFFu}},
      {"e-paper",
       {0x000000u, 0xFFFFFFu, 0x00FF00u, 0x0000FFu, 0xFF0000u, 0xFFFF00u,
        0xFF8000u}},
      {"duplicates", duplicates},
      {"256 entries", random_palette_entries(256, 9)},
  };
}

// A matrix with values below 0 and beyond its cell count, which the rules
// hold to the ends; a texture of odd size; seeds at the ends of the range.
const std::vector<int32_t> kOddMatrix = {0,  14, 3,  -5, 9,  7,  1, 12,
                                         40, 2,  11, 6,  13, 10, 4};
const Pixels kOddTexture = {0xFF00FF10u, 0x12345678u, 0xFF808080u, 0x00FFFFFFu,
                            0xFFA0B0C0u, 0x017F807Fu, 0xFF0000FFu};

// One dither through its export, or its internal function with a clock and
// working memory, and through the model.
struct Dither {
  // More than a label: the failed allocation test compares it with "ordered" to choose the
  // expected number of allocations, so renaming that dither changes what is tested.
  const char* name;
  // Arguments are pixels, width, height, palette, spread, index plane, start, clock and memory.
  // The result is the position of the next pixel to work on, width * height once the picture is
  // finished, or 0 when the call is refused.
  std::function<int32_t(uint32_t*, int32_t, int32_t, const Pixels&, int32_t,
                        uint8_t*, int32_t, TickSource, const WorkingMemory&)>
      run;
  // Takes no clock or memory, so a caller must be ready for a return before the end of the
  // picture, as expect_model is.
  std::function<int32_t(uint32_t*, int32_t, int32_t, const Pixels&, int32_t,
                        uint8_t*, int32_t)>
      call_export;
  // The last argument is the index plane as it stood before the run, so that bytes a dither leaves
  // alone can be compared too.
  std::function<ThresholdModelResult(const Pixels&, int32_t, const Pixels&,
                                     int32_t, const Indices&)>
      model;
};

// Each dither over a tile of its own; the matrix of `matrix_width` columns.
std::vector<Dither> dithers(const std::vector<int32_t>& matrix,
                            int32_t matrix_width, const Pixels& texture,
                            int32_t texture_width, uint32_t seed) {
  // The division drops a remainder, so the cell count must be a multiple of the width: 15 cells in
  // 5 columns give 3 rows, while 16 would silently lose the last cell.
  const auto matrix_height = static_cast<int32_t>(matrix.size()) / matrix_width;
  const auto texture_height =
      static_cast<int32_t>(texture.size()) / texture_width;
  // The lambdas capture by value, so each holds its own copy of the matrix or texture and stays
  // valid after the arguments are gone. The data() pointers passed on point into those copies.
  // Order matters here: some tests take element 0 and rely on it being the ordered dither.
  return {
      {"ordered",
       [=](uint32_t* p, int32_t w, int32_t h, const Pixels& pal, int32_t s,
           uint8_t* idx, int32_t start, TickSource ticks,
           const WorkingMemory& memory) {
         return ordered_palette(p, w, h, pal.data(),
                                static_cast<int32_t>(pal.size()), matrix.data(),
                                matrix_width, matrix_height, s, idx, start,
                                ticks, memory);
       },
       [=](uint32_t* p, int32_t w, int32_t h, const Pixels& pal, int32_t s,
           uint8_t* idx, int32_t start) {
         return kvoOrderedPalette(
             p, w, h, pal.data(), static_cast<int32_t>(pal.size()),
             matrix.data(), matrix_width, matrix_height, s, idx, start);
       },
       [=](const Pixels& p, int32_t w, const Pixels& pal, int32_t s,
           const Indices& idx) {
         // The model gets the raw matrix and works out its own thresholds, so an error in the
         // dither's handling of the matrix is not carried over into the expected result.
         return threshold_model(
             p, w, pal, s,
             test::model_matrix_thresholds(matrix, matrix_width, matrix_height),
             idx);
       }},
      {"blue noise",
       [=](uint32_t* p, int32_t w, int32_t h, const Pixels& pal, int32_t s,
           uint8_t* idx, int32_t start, TickSource ticks,
           const WorkingMemory& memory) {
         return blue_noise_palette(
             p, w, h, pal.data(), static_cast<int32_t>(pal.size()),
             texture.data(), texture_width, texture_height, s, idx, start,
             ticks, memory);
       },
       [=](uint32_t* p, int32_t w, int32_t h, const Pixels& pal, int32_t s,
           uint8_t* idx, int32_t start) {
         return kvoBNoisePalette(
             p, w, h, pal.data(), static_cast<int32_t>(pal.size()),
             texture.data(), texture_width, texture_height, s, idx, start);
       },
       [=](const Pixels& p, int32_t w, const Pixels& pal, int32_t s,
           const Indices& idx) {
         return threshold_model(p, w, pal, s,
                                test::model_noise_thresholds(
                                    texture, texture_width, texture_height),
                                idx);
       }},
      {"random",
       [=](uint32_t* p, int32_t w, int32_t h, const Pixels& pal, int32_t s,
           uint8_t* idx, int32_t start, TickSource ticks,
           const WorkingMemory& memory) {
         return random_palette(p, w, h, pal.data(),
                               static_cast<int32_t>(pal.size()), seed, s, idx,
                               start, ticks, memory);
       },
       [=](uint32_t* p, int32_t w, int32_t h, const Pixels& pal, int32_t s,
           uint8_t* idx, int32_t start) {
         return kvoRandomPalette(p, w, h, pal.data(),
                                 static_cast<int32_t>(pal.size()), seed, s, idx,
                                 start);
       },
       [=](const Pixels& p, int32_t w, const Pixels& pal, int32_t s,
           const Indices& idx) {
         return threshold_model(p, w, pal, s,
                                test::model_random_thresholds(seed), idx);
       }},
  };
}

// The matrix becomes 5 x 3 and the texture 7 x 1. Neither width is a power of two, so wrapping a
// column with a bit mask would give wrong thresholds.
std::vector<Dither> odd_dithers() {
  return dithers(kOddMatrix, 5, kOddTexture, 7, 0xDEADBEEFu);
}

// The export over the whole picture, resumed as a host does where a slow
// build runs out of its second, against the model, pixels and index plane
// both (its untouched bytes 0xEE).
void expect_model(const Dither& dither, const Pixels& picture, int32_t width,
                  const Pixels& palette, int32_t spread,
                  const std::string& what) {
  // The picture size must be a multiple of the width, since the height is derived from it.
  const auto height = static_cast<int32_t>(picture.size()) / width;
  Pixels pixels = picture;
  Indices indices(picture.size(), 0xEE);
  int32_t next = 0;
  do {
    const int32_t returned = dither.call_export(
        pixels.data(), width, height, palette, spread, indices.data(), next);
    // Without progress the loop would never end, so a refusal (0) or a repeated position stops it
    // here. ASSERT leaves only this helper; the calling test goes on to its next case.
    ASSERT_GT(returned, next) << what;
    next = returned;
  } while (next < width * height);
  ASSERT_EQ(next, width * height) << what;
  // The model starts from the untouched picture, not from the pixels the export has already
  // overwritten.
  const ThresholdModelResult model = dither.model(
      picture, width, palette, spread, Indices(picture.size(), 0xEE));
  ASSERT_EQ(pixels, model.pixels) << what;
  ASSERT_EQ(indices, model.indices) << what;
}

TEST(PaletteThreshold, EveryDitherFollowsTheModelOverPalettesAndSpreads) {
  const Pixels picture = test::random_argb(13, 9, 3);
  for (const Dither& dither : odd_dithers()) {
    for (const PaletteCase& palette : palette_cases()) {
      // Both ends of the accepted range, -1 and 255, are included; the refusal test covers -2 and
      // 256 just outside it.
      for (const int32_t spread : {0, 1, 40, 127, 255, -1}) {
        expect_model(dither, picture, 13, palette.entries, spread,
                     std::string(dither.name) + ", " + palette.name +
                         ", spread " + std::to_string(spread));
      }
    }
  }
}

// Starting at 1 covers rows narrower than the 5-column matrix and the 7-column texture. Going up
// to 67 gives every remainder for block sizes up to 64, so code that works in blocks has each
// possible leftover tested.
TEST(PaletteThreshold, EveryWidthFrom1To67FollowsTheModel) {
  const Pixels palette = random_palette_entries(40, 21);
  for (const Dither& dither : odd_dithers()) {
    for (int32_t width = 1; width <= 67; ++width) {
      expect_model(
          dither, test::random_argb(width, 3, uint32_t(width)), width, palette,
          90, std::string(dither.name) + ", width " + std::to_string(width));
    }
  }
}

// Tiles of odd shapes and sizes, each with the pixels far wider and taller
// than the tile and narrower than it.
TEST(PaletteThreshold, TilesOfOddSizesAndSeedsFollowTheModel) {
  // Heights are not stored, because dithers() derives them from the sizes. The seed matters only
  // to the random dither.
  struct Tiles {
    std::vector<int32_t> matrix;
    int32_t matrix_width;
    Pixels texture;
    int32_t texture_width;
    uint32_t seed;
  };
  // The matrices are 1 x 1, 2 x 1 or 2 x 2, 7 x 1 and 3 x 2 cells. The INT32_MIN and INT32_MAX
  // cells would overflow if doubled in 32 bits before being held to the range.
  const std::vector<Tiles> cases = {
      {{5}, 1, {0xFF123456u}, 1, 0},
      {{0, 2, 3, 1}, 2, {0xFF000000u, 0xFFFFFFFFu}, 2, 1},
      {{6, 0, 4, 2, 5, 1, 3}, 7, test::random_argb(1, 5, 8, 0), 1, 0xFFFFFFFFu},
      {{-100, 1000, 3, INT32_MIN, INT32_MAX, 2},
       3,
       test::random_argb(16, 16, 9, 0),
       16,
       77},
      // A texture row wider than a stretch: read in place, or laid out
      // where a stretch runs past the row's end.
      {{0, 1}, 2, test::random_argb(280, 2, 10, 0), 280, 5},
  };
  const Pixels palette = random_palette_entries(256, 31);
  for (const Tiles& tiles : cases) {
    for (const Dither& dither :
         dithers(tiles.matrix, tiles.matrix_width, tiles.texture,
                 tiles.texture_width, tiles.seed)) {
      // A width of 600 passes the end of the 280-column texture twice (2 * 280 + 40), while 2 is
      // narrower than several of the tiles.
      for (const int32_t width : {2, 19, 600}) {
        expect_model(dither, test::random_argb(width, 11, 4), width, palette,
                     -1,
                     std::string(dither.name) + ", tile of " +
                         std::to_string(tiles.matrix.size()) + ", width " +
                         std::to_string(width));
      }
    }
  }
}

// Half a million colours at random meet cubes of every kind all over the
// colour cube, and colours met again in cubes without a sole entry.
TEST(PaletteThreshold, APictureOfColoursEverywhereFollowsTheModel) {
  const int32_t width = 1024;
  const int32_t height = 520;
  const Pixels picture = test::random_argb(width, height, 12);
  const Pixels palette = random_palette_entries(256, 13);
  // Only the ordered dither, element 0, runs here; the picture has 1024 * 520 = 532480 pixels.
  const Dither dither = odd_dithers()[0];
  expect_model(dither, picture, width, palette, 60, "colours everywhere");
}

TEST(PaletteThreshold, WithoutAnIndexPlaneThePixelsAreTheSame) {
  const Pixels picture = test::random_argb(17, 6, 14);
  const Pixels palette = random_palette_entries(30, 15);
  for (const Dither& dither : odd_dithers()) {
    Pixels with = picture;
    Pixels without = picture;
    // The plane's contents are not compared. It is there so that one run has a plane to write and
    // the other gets null, which must be accepted as "no indices wanted".
    Indices indices(picture.size());
    ASSERT_EQ(
        dither.call_export(with.data(), 17, 6, palette, 80, indices.data(), 0),
        17 * 6);
    ASSERT_EQ(
        dither.call_export(without.data(), 17, 6, palette, 80, nullptr, 0),
        17 * 6);
    EXPECT_EQ(with, without) << dither.name;
  }
}

// A call from any start works that pixel and every later one and leaves the
// earlier ones alone, with the bytes a whole run gives them.
TEST(PaletteThreshold, ACallFromEveryStartFinishesThePictureAsOneCallWould) {
  const int32_t width = 7;
  const int32_t height = 5;
  const Pixels picture = test::random_argb(width, height, 16);
  const Pixels palette = random_palette_entries(20, 17);
  for (const Dither& dither : odd_dithers()) {
    // One model run from pixel 0 serves all 35 starts. This holds only if a pixel's result depends
    // on its colour and position and not on where the call began, which is the rule being tested.
    const ThresholdModelResult whole = dither.model(
        picture, width, palette, -1, Indices(picture.size(), 0xEE));
    for (int32_t start = 0; start < width * height; ++start) {
      Pixels pixels = picture;
      Indices indices(picture.size(), 0xEE);
      // A clock that stands still never uses up the budget, so a single call has to reach the end
      // from any start.
      auto ticks = test::frozen_ticks();
      ASSERT_EQ(
          dither.run(pixels.data(), width, height, palette, -1, indices.data(),
                     start, ticks.source(), heap_working_memory()),
          width * height);
      for (int32_t i = 0; i < width * height; ++i) {
        const auto k = static_cast<std::size_t>(i);
        ASSERT_EQ(pixels[k], i < start ? picture[k] : whole.pixels[k])
            << dither.name << ", start " << start << ", pixel " << i;
        ASSERT_EQ(indices[k], i < start ? 0xEE : whole.indices[k])
            << dither.name << ", start " << start << ", pixel " << i;
      }
    }
  }
}

TEST(PaletteThreshold, ARunResumedAfterEveryRowEqualsOneCall) {
  const int32_t width = 9;
  const int32_t height = 6;
  const Pixels picture = test::random_argb(width, height, 18);
  const Pixels palette = random_palette_entries(64, 19);
  for (const Dither& dither : odd_dithers()) {
    // With rows of 9 pixels, 0 and 9 begin a row, while 4 and 31 fall inside one, so the first
    // call has only part of a row to do.
    for (const int32_t first : {0, 4, 9, 31}) {
      Pixels pixels = picture;
      Indices indices(picture.size(), 0xEE);
      auto ticks = test::row_by_row_ticks();
      int32_t next = first;
      int32_t calls = 0;
      while (next < width * height) {
        const int32_t returned = dither.run(
            pixels.data(), width, height, palette, 70, indices.data(), next,
            ticks.source(), heap_working_memory());
        // A call stops at the end of the row it started in, even when it started in the middle:
        // from 31, 31 / 9 = 3, so it returns (3 + 1) * 9 = 36.
        ASSERT_EQ(returned, (next / width + 1) * width) << dither.name;
        next = returned;
        ++calls;
      }
      // A partly done first row still costs one call: from 31, rows 3, 4 and 5 remain, which makes
      // 6 - 3 = 3 calls.
      EXPECT_EQ(calls, height - first / width);
      Pixels once = picture;
      Indices once_indices(picture.size(), 0xEE);
      ASSERT_EQ(dither.call_export(once.data(), width, height, palette, 70,
                                   once_indices.data(), first),
                width * height);
      EXPECT_EQ(pixels, once) << dither.name << " from " << first;
      EXPECT_EQ(indices, once_indices) << dither.name << " from " << first;
    }
  }
}

// Every refusal and every failed allocation leaves every buffer as it was.
TEST(PaletteThreshold, RefusalsLeaveEveryBufferUntouched) {
  const Pixels picture = test::random_argb(4, 3, 20);
  const Pixels palette = random_palette_entries(8, 21);
  // Local copies are passed to the calls, so they can be compared with the constants afterwards to
  // show that the inputs were not written to.
  std::vector<int32_t> matrix = kOddMatrix;
  Pixels texture = kOddTexture;
  struct Refusal {
    const char* name;
    std::function<int32_t(uint32_t*, uint8_t*, const Pixels&)> call;
  };
  // These three builders return a call with its arguments fixed, leaving the buffers to be
  // supplied for each case. The inner lambdas copy the matrix and texture pointers, not the data,
  // so both vectors must outlive the table.
  const auto o = [&](int32_t w, int32_t h, int32_t count, const int32_t* m,
                     int32_t mw, int32_t mh, int32_t spread, int32_t start) {
    return [=](uint32_t* p, uint8_t* idx, const Pixels& pal) {
      return kvoOrderedPalette(p, w, h, pal.data(), count, m, mw, mh, spread,
                               idx, start);
    };
  };
  const auto b = [&](const uint32_t* n, int32_t nw, int32_t nh,
                     int32_t spread) {
    return [=](uint32_t* p, uint8_t* idx, const Pixels& pal) {
      return kvoBNoisePalette(p, 4, 3, pal.data(), 8, n, nw, nh, spread, idx,
                              0);
    };
  };
  const auto r = [&](int32_t count, int32_t spread, int32_t start) {
    return [=](uint32_t* p, uint8_t* idx, const Pixels& pal) {
      return kvoRandomPalette(p, 4, 3, pal.data(), count, 7, spread, idx,
                              start);
    };
  };
  const int32_t* m = matrix.data();
  const uint32_t* n = texture.data();
  // Each row spoils one thing in an otherwise acceptable call, so no other check can account for
  // the refusal. The buffers keep their small real sizes: 2^31 pixels are claimed for 12, and 257
  // entries for 8, so the refusal must come before any of them is read.
  const std::vector<Refusal> refusals = {
      {"width 0", o(0, 3, 8, m, 5, 3, 0, 0)},
      {"height -1", o(4, -1, 8, m, 5, 3, 0, 0)},
      {"2^31 pixels", o(65536, 32768, 8, m, 5, 3, 0, 0)},
      {"start -1", o(4, 3, 8, m, 5, 3, 0, -1)},
      {"start at the end", o(4, 3, 8, m, 5, 3, 0, 12)},
      {"no palette entry", o(4, 3, 0, m, 5, 3, 0, 0)},
      {"257 entries", o(4, 3, 257, m, 5, 3, 0, 0)},
      {"spread -2", o(4, 3, 8, m, 5, 3, -2, 0)},
      {"spread 256", o(4, 3, 8, m, 5, 3, 256, 0)},
      {"null matrix", o(4, 3, 8, nullptr, 5, 3, 0, 0)},
      {"matrix width 0", o(4, 3, 8, m, 0, 3, 0, 0)},
      {"matrix of 2^31 cells", o(4, 3, 8, m, 65536, 32768, 0, 0)},
      {"null texture", b(nullptr, 7, 1, 0)},
      {"texture height 0", b(n, 7, 0, 0)},
      {"texture spread 300", b(n, 7, 1, 300)},
      {"random: 300 entries", r(300, 0, 0)},
      {"random: spread -7", r(8, -7, 0)},
      {"random: start 99", r(8, 0, 99)},
      {"null pixels",
       [](uint32_t*, uint8_t* idx, const Pixels& pal) {
         return kvoRandomPalette(nullptr, 4, 3, pal.data(), 8, 7, 0, idx, 0);
       }},
      {"null palette",
       [](uint32_t* p, uint8_t* idx, const Pixels&) {
         return kvoRandomPalette(p, 4, 3, nullptr, 8, 7, 0, idx, 0);
       }},
  };
  for (const Refusal& refusal : refusals) {
    Pixels pixels = picture;
    Indices indices(picture.size(), 0xEE);
    const Pixels palette_copy = palette;
    // Zero cannot be mistaken for progress, since a call that does any work returns a position
    // beyond its start, and no valid start is below 0.
    EXPECT_EQ(refusal.call(pixels.data(), indices.data(), palette_copy), 0)
        << refusal.name;
    EXPECT_EQ(pixels, picture) << refusal.name;
    EXPECT_EQ(indices, Indices(picture.size(), 0xEE)) << refusal.name;
    EXPECT_EQ(palette_copy, palette) << refusal.name;
    EXPECT_EQ(matrix, kOddMatrix) << refusal.name;
    EXPECT_EQ(texture, kOddTexture) << refusal.name;
  }
}

TEST(PaletteThreshold, AFailedAllocationIsRefusedWithEveryBufferUntouched) {
  const Pixels picture = test::random_argb(6, 4, 22);
  const Pixels palette = random_palette_entries(16, 23);
  for (const Dither& dither : odd_dithers()) {
    // The ordered dither tables its small matrix first, then every dither
    // allocates its cache and the three tables of its cells.
    const int allocations = std::string(dither.name) == "ordered" ? 5 : 4;
    // Each allocation fails in turn, counted from 1. A late failure matters as much as the first:
    // the earlier blocks have been obtained by then, yet no pixel or index may have been written.
    for (int fail_at = 1; fail_at <= allocations; ++fail_at) {
      test::FailingMemory memory(fail_at);
      Pixels pixels = picture;
      Indices indices(picture.size(), 0xEE);
      auto ticks = test::frozen_ticks();
      EXPECT_EQ(dither.run(pixels.data(), 6, 4, palette, 50, indices.data(), 0,
                           ticks.source(), memory.memory()),
                0)
          << dither.name << ", allocation " << fail_at;
      EXPECT_EQ(pixels, picture) << dither.name;
      EXPECT_EQ(indices, Indices(picture.size(), 0xEE)) << dither.name;
    }
    // Zero makes no allocation fail, so this run finishes all 6 * 4 = 24 pixels and counts what it
    // asked for. The exact count keeps the loop above complete: an allocation added to a dither
    // fails the check below until the expected number is raised.
    test::FailingMemory counting(0);
    Pixels pixels = picture;
    auto ticks = test::frozen_ticks();
    EXPECT_EQ(dither.run(pixels.data(), 6, 4, palette, 50, nullptr, 0,
                         ticks.source(), counting.memory()),
              24);
    EXPECT_EQ(counting.allocations(), allocations) << dither.name;
  }
}

// A matrix too large to table has each offset worked out where it is used,
// with the same result.
TEST(PaletteThreshold, AMatrixTooLargeToTableGivesTheSameOffsets) {
  const int32_t matrix_width = 300;
  const int32_t matrix_height = 1024;
  // Guards the premise of the test: if either constant changes so that this matrix fits in a
  // table, the test fails here instead of quietly taking the tabled path. The product is formed in
  // 64 bits.
  ASSERT_GT(int64_t{matrix_width + kThresholdStretch} * matrix_height,
            kMostTabledEntries);
  std::mt19937 random(24);
  std::vector<int32_t> matrix(static_cast<std::size_t>(matrix_width) *
                              matrix_height);
  for (int32_t& m : matrix) {
    // With 300 * 1024 = 307200 cells, the values run from -100 to 307299, so some fall below 0 and
    // some beyond the last valid rank, 307199.
    m = static_cast<int32_t>(random() % (matrix.size() + 200)) - 100;
  }
  // The texture and seed only fill the parameters, as element 0 is the ordered dither. The texture
  // width must still be nonzero, because dithers() divides by it.
  const Dither dither = dithers(matrix, matrix_width, kOddTexture, 7, 0)[0];
  expect_model(dither, test::random_argb(37, 9, 25), 37,
               random_palette_entries(100, 26), 200, "300 x 1024 matrix");
}

}  // namespace
}  // namespace kvo
