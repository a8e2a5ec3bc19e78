/*
 * Checks the four error diffusers from several independent sides: shares and small pictures worked
 * by hand, a literal restatement of the rules pixel by pixel, and the routine's own output when
 * one run is cut into many calls. Hand-checked pictures and refused arguments go through the
 * exports, while tests that must control the clock or the memory call diffuse_error directly. Both
 * routes return the index of the next pixel to do, which is width x height when the picture is
 * finished and 0 when the call is refused. Arrived error is kept in the pixels themselves, so a
 * run is resumed with just the same buffer and the returned index.
 */
#include "reduce/error_diffusion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "frame/pixel_channels.h"
#include "kvoDither.h"
#include "reduce/diffusion_kernels.h"
#include "support/failing_memory.h"
#include "support/scripted_ticks.h"
#include "support/test_pictures.h"

namespace kvo {
namespace {

using test::frozen_ticks;
using test::random_argb;
using test::row_by_row_ticks;
using test::ScriptedTicks;

using DitherExport = int32_t (*)(uint32_t*, int32_t, int32_t, uint32_t,
                                 int32_t);

// Ties an export to the kernel it is expected to use. Some tests use just the call and others just
// the kernel, so a wrong pairing would not show as a mismatch of the two but as a failure in one
// of them.
struct Diffuser {
  const char* name;
  DitherExport call;
  const DiffusionKernel* kernel;
};

const Diffuser kFl{"FloydSteinberg", kvoDiffFlDither, &kFloydSteinberg};
const Diffuser kBu{"Burkes", kvoDiffBuDither, &kBurkes};
const Diffuser kS2{"SierraTwoRow", kvoDiffS2Dither, &kSierraTwoRow};
const Diffuser kAt{"Atkinson", kvoDiffAtDither, &kAtkinson};
const Diffuser kAllDiffusers[] = {kFl, kBu, kS2, kAt};

// The returned text becomes part of the test's name, so googletest needs it to be unique within
// the suite and made of letters, digits and underscores.
std::string diffuser_name(const testing::TestParamInfo<Diffuser>& info) {
  return info.param.name;
}

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Diffuser; without it a failure would print the parameter as raw bytes.
void PrintTo(const Diffuser& diffuser, std::ostream* out) {
  *out << diffuser.name;
}

// Dithers the whole picture through the internal routine, resuming with each
// result; run_call(start, call) makes the clock of one call and runs it. Every
// call must make progress and stop on a row boundary.
template <typename RunCall>
std::vector<uint32_t> dither_run(const DiffusionKernel& kernel,
                                 std::vector<uint32_t> pixels, int32_t width,
                                 int32_t height, uint32_t levels,
                                 RunCall&& run_call) {
  const int32_t count = width * height;
  int32_t start = 0;
  while (start < count) {
    const int32_t next = run_call(start, [&](TickSource ticks) {
      // The lambda holds start by reference, so each call resumes where the last one stopped, on
      // pixels that already carry the shares of the rows above.
      return diffuse_error(pixels.data(), width, height, levels, start, kernel,
                           ticks, heap_working_memory());
    });
    EXPECT_GT(next, start);
    EXPECT_EQ(next % width, 0);
    // The expectations above record a failure but do not stop the loop, and a fatal assertion
    // cannot be used in a function that returns a value. This break is what keeps a call without
    // progress from looping for ever.
    if (next <= start) break;
    start = next;
  }
  return pixels;
}

// Gives the reference result for the sliced runs: one call from pixel 0 that is expected to reach
// the end. The pixels are taken by value, so the caller's input stays as it was for later
// comparisons.
std::vector<uint32_t> dither_in_one_call(const DiffusionKernel& kernel,
                                         std::vector<uint32_t> pixels,
                                         int32_t width, int32_t height,
                                         uint32_t levels) {
  auto ticks = frozen_ticks();
  EXPECT_EQ(diffuse_error(pixels.data(), width, height, levels, 0, kernel,
                          ticks.source(), heap_working_memory()),
            width * height);
  return pixels;
}

TEST(DiffusionKernels, EveryNeighbourComesLaterAndIsDistinct) {
  // Three kernels hand on the whole error, as their weights add up to the divisor. Atkinson's add
  // up to 6 with a divisor of 8, so a quarter of each error is dropped on purpose of the kernel
  // and the sum must not be "corrected" to 8.
  const std::pair<const DiffusionKernel*, int> weight_sums[] = {
      {&kFloydSteinberg, 16}, {&kBurkes, 32}, {&kSierraTwoRow, 16},
      {&kAtkinson, 6}};
  for (const auto& [kernel, weight_sum] : weight_sums) {
    int sum = 0;
    std::set<std::pair<int, int>> offsets;
    for (const DiffusionNeighbour& n : kernel->neighbours) {
      // In walk order a neighbour must lie to the right in the same row or in a row below; a share
      // sent anywhere else would land on a pixel that is already quantised and push it off the
      // grid.
      EXPECT_TRUE(n.dy > 0 || (n.dy == 0 && n.dx > 0));
      // diffuse_plainly has edge tests for offsets up to 2 columns and 2 rows and no further. A
      // wider kernel would need new tests there before these limits are raised, or its shares
      // would wrap or leave the buffer.
      EXPECT_LE(std::abs(n.dx), 2);
      EXPECT_LE(n.dy, 2);
      // insert reports false for an offset already in the set, so a neighbour listed twice fails
      // here even if the weights still add up.
      EXPECT_TRUE(offsets.insert({n.dx, n.dy}).second);
      sum += n.weight;
    }
    EXPECT_EQ(sum, weight_sum) << "divisor " << kernel->divisor;
  }
}

// One error value with the share expected for each weight. The two vectors run in parallel and the
// test indexes shares by the position in weights, so shares must not be the shorter one.
struct ShareCase {
  Diffuser diffuser;
  std::vector<int> weights;
  int d;
  std::vector<int> shares;  // one per weight; -d gives the negated shares
};

void PrintTo(const ShareCase& c, std::ostream* out) {
  *out << c.diffuser.name << ", d " << c.d;
}

class ShareTableWorked : public testing::TestWithParam<ShareCase> {};

TEST_P(ShareTableWorked, GivesTheWorkedShares) {
  const ShareCase& c = GetParam();
  for (size_t k = 0; k < c.weights.size(); ++k) {
    const ShareTable table =
        build_share_table(c.weights[k], c.diffuser.kernel->divisor);
    EXPECT_EQ(table.share(c.d), c.shares[k]) << "weight " << c.weights[k];
    // Rounding is symmetric about 0: with weight 7 and divisor 16 an error of 8 gives 3.5 and so
    // 4, and -8 gives -4, where rounding halves upwards would give -3.
    EXPECT_EQ(table.share(-c.d), -c.shares[k]) << "weight " << c.weights[k];
  }
}

// The order within each of these lists fixes the order of the shares in the cases that use it, so
// reordering the weights means reordering those shares too.
const std::vector<int> kFlWeights{7, 5, 3, 1};
const std::vector<int> kBuWeights{8, 4, 2};
const std::vector<int> kS2Weights{4, 3, 2, 1};
const std::vector<int> kAtWeights{1};

// The error of 8 puts each Floyd-Steinberg share on an exact half: 56/16, 40/16, 24/16 and 8/16
// are 3.5, 2.5, 1.5 and 0.5, which become 4, 3, 2 and 1. Rounding halves to even would give 4, 2,
// 2 and 0, so this row tells the two rules apart.
INSTANTIATE_TEST_SUITE_P(
    Shares, ShareTableWorked,
    testing::Values(
        ShareCase{kFl, kFlWeights, 1, {0, 0, 0, 0}},
        ShareCase{kFl, kFlWeights, 2, {1, 1, 0, 0}},
        ShareCase{kFl, kFlWeights, 3, {1, 1, 1, 0}},
        ShareCase{kFl, kFlWeights, 4, {2, 1, 1, 0}},
        ShareCase{kFl, kFlWeights, 8, {4, 3, 2, 1}},
        ShareCase{kFl, kFlWeights, 12, {5, 4, 2, 1}},
        ShareCase{kFl, kFlWeights, 127, {56, 40, 24, 8}},
        ShareCase{kFl, kFlWeights, 255, {112, 80, 48, 16}},
        ShareCase{kBu, kBuWeights, 1, {0, 0, 0}},
        ShareCase{kBu, kBuWeights, 2, {1, 0, 0}},
        ShareCase{kBu, kBuWeights, 3, {1, 0, 0}},
        ShareCase{kBu, kBuWeights, 4, {1, 1, 0}},
        ShareCase{kBu, kBuWeights, 8, {2, 1, 1}},
        ShareCase{kBu, kBuWeights, 12, {3, 2, 1}},
        ShareCase{kBu, kBuWeights, 127, {32, 16, 8}},
        ShareCase{kBu, kBuWeights, 255, {64, 32, 16}},
        ShareCase{kS2, kS2Weights, 1, {0, 0, 0, 0}},
        ShareCase{kS2, kS2Weights, 2, {1, 0, 0, 0}},
        ShareCase{kS2, kS2Weights, 3, {1, 1, 0, 0}},
        ShareCase{kS2, kS2Weights, 4, {1, 1, 1, 0}},
        ShareCase{kS2, kS2Weights, 8, {2, 2, 1, 1}},
        ShareCase{kS2, kS2Weights, 12, {3, 2, 2, 1}},
        ShareCase{kS2, kS2Weights, 127, {32, 24, 16, 8}},
        ShareCase{kS2, kS2Weights, 255, {64, 48, 32, 16}},
        ShareCase{kAt, kAtWeights, 1, {0}},
        ShareCase{kAt, kAtWeights, 2, {0}},
        ShareCase{kAt, kAtWeights, 3, {0}},
        ShareCase{kAt, kAtWeights, 4, {1}},
        ShareCase{kAt, kAtWeights, 8, {1}},
        ShareCase{kAt, kAtWeights, 12, {2}},
        ShareCase{kAt, kAtWeights, 127, {16}},
        ShareCase{kAt, kAtWeights, 255, {32}}));

// The double rule trunc(d / divisor x weight +- 0.5) against integer rounding
// of d x weight / divisor with halves away from zero, over the whole domain.
TEST(ShareTable, RoundsHalvesAwayFromZeroForEveryErrorAndWeight) {
  // These divisors are powers of two, so d / divisor and its product with a small weight are exact
  // in a double and a half is met exactly. With another divisor the double rule could fall just
  // beside a half and differ from the integer one.
  for (const int divisor : {8, 16, 32}) {
    for (int weight = 1; weight <= 8; ++weight) {
      const ShareTable table = build_share_table(weight, divisor);
      for (int d = -255; d <= 255; ++d) {
        // The rounding is done on the magnitude and the sign put back afterwards. For d 4, weight
        // 1, divisor 8 this is (4 + 4) / 8 = 1, hence -1 for d -4; using the signed value directly
        // would give (-4 + 4) / 8 = 0.
        const int magnitude = (std::abs(d) * weight + divisor / 2) / divisor;
        ASSERT_EQ(table.share(d), d < 0 ? -magnitude : magnitude)
            << "d " << d << " weight " << weight << " divisor " << divisor;
      }
    }
  }
}

struct PictureCase {
  const char* name;
  Diffuser diffuser;
  int32_t width;
  int32_t height;
  uint32_t levels;
  // Index of the first pixel to treat, counted row by row; it may lie inside a row.
  int32_t start;
  std::vector<uint32_t> input;
  std::vector<uint32_t> expected;
};

void PrintTo(const PictureCase& c, std::ostream* out) {
  *out << c.name << ", " << c.diffuser.name;
}

class DiffusionPicture : public testing::TestWithParam<PictureCase> {};

TEST_P(DiffusionPicture, GivesTheHandCheckedPicture) {
  const PictureCase& c = GetParam();
  std::vector<uint32_t> pixels = c.input;
  EXPECT_EQ(c.diffuser.call(pixels.data(), c.width, c.height, c.levels,
                            c.start),
            c.width * c.height);
  EXPECT_EQ(pixels, c.expected);
}

// Several cases share a name across diffusers, such as Checker3x2, so the diffuser is added to
// keep the test names unique.
std::string picture_case_name(const testing::TestParamInfo<PictureCase>& info) {
  return std::string(info.param.name) + "_" + info.param.diffuser.name;
}

constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kGrey = 0xFF808080;
// One step per channel leaves the levels 0 and 255. A value of 128 goes to 255 and spreads -127,
// while 127 goes to 0 and spreads +127.
constexpr uint32_t kOneStep = 0x010101;

// With Floyd-Steinberg the first grey becomes 255 and hands -56 to its right neighbour, which
// drops to 72 and becomes 0. That one hands on 72 x 7 / 16 = 31.5, so 32, and the third pixel
// reaches 160 and becomes 255.
const std::vector<uint32_t> kGrey3x2(6, kGrey);
const std::vector<uint32_t> kChecker3x2{kWhite, kBlack, kWhite,
                                        kBlack, kWhite, kBlack};
// With 0 steps each channel has the single level 0. An alpha of 1 is enough for a pixel to be
// treated and its alpha is kept, while the pixels with alpha 0 keep their colour bits as well.
const std::vector<uint32_t> kZeroLevelsIn{0x80123456, 0x01FEFEFE, 0x00ABCDEF,
                                          kGrey,      0x00000000, 0x7F010203};
const std::vector<uint32_t> kZeroLevelsOut{0x80000000, 0x01000000, 0x00ABCDEF,
                                           kBlack,     0x00000000, 0x7F000000};
// With the grid 0, 128, 255 a value of 1 spreads nothing, so the 63 next to
// it stays below the threshold of 64 and falls to 0.
const std::vector<uint32_t> kTinyErrorIn{0xFF010101, 0xFF3F3F3F};
const std::vector<uint32_t> kTinyErrorOut{kBlack, kBlack};

// Grey3x2 differs from the checker because Atkinson's shares are smaller: the first pixel gives
// -16, the second falls from 112 to 0 and gives 14, so the third stands at 128 - 16 + 14 = 126 and
// turns black. In Row4x1 the values met are 64, 92, 104 and 110, which stay below 128, so the
// whole row turns black.
INSTANTIATE_TEST_SUITE_P(
    HandChecked, DiffusionPicture,
    testing::Values(
        PictureCase{"Worked2x2", kFl, 2, 2, kOneStep, 0,
                    std::vector<uint32_t>(4, kGrey),
                    {kWhite, kBlack, kBlack, kWhite}},
        PictureCase{"Checker3x2", kFl, 3, 2, kOneStep, 0, kGrey3x2, kChecker3x2},
        PictureCase{"Checker3x2", kBu, 3, 2, kOneStep, 0, kGrey3x2, kChecker3x2},
        PictureCase{"Checker3x2", kS2, 3, 2, kOneStep, 0, kGrey3x2, kChecker3x2},
        PictureCase{"Grey3x2", kAt, 3, 2, kOneStep, 0, kGrey3x2,
                    {kWhite, kBlack, kBlack, kBlack, kWhite, kWhite}},
        // Only the two neighbours below exist: -16 each, then 14 to the last.
        PictureCase{"Column1x3", kAt, 1, 3, kOneStep, 0,
                    std::vector<uint32_t>(3, kGrey), {kWhite, kBlack, kBlack}},
        // In a one-pixel column only the neighbour straight below exists; a
        // share that wrapped into the next row as well would push the second
        // pixel under 128.
        PictureCase{"Column1x2", kFl, 1, 2, kOneStep, 0, {kGrey, 0xFFA8A8A8},
                    {kWhite, kWhite}},
        PictureCase{"Column1x2", kBu, 1, 2, kOneStep, 0, {kGrey, 0xFFA0A0A0},
                    {kWhite, kWhite}},
        PictureCase{"Column1x2", kS2, 1, 2, kOneStep, 0, {kGrey, 0xFF989898},
                    {kWhite, kWhite}},
        // One row: only the weight-7 share stays in the picture.
        PictureCase{"Row4x1", kFl, 4, 1, kOneStep, 0,
                    std::vector<uint32_t>(4, 0xFF404040),
                    std::vector<uint32_t>(4, kBlack)},
        PictureCase{"ClampsAbove255", kFl, 2, 1, kOneStep, 0,
                    {0xFF7F7F7F, 0xFFF0F0F0}, {kBlack, kWhite}},
        // (0, 1) is clamped from 280 to 255 before the -22 of (1, 0) arrives;
        // summing the shares first would turn (1, 1) white instead.
        PictureCase{"ClampsShareByShare", kFl, 2, 2, kOneStep, 0,
                    {0xFF606060, 0xFF606060, 0xFFFAFAFA, 0xFFA0A0A0},
                    {kBlack, kWhite, kWhite, kBlack}},
        PictureCase{"TransparentNeighbourKeepsItsBits", kFl, 2, 1, kOneStep, 0,
                    {kGrey, 0x00FFFFFF}, {kWhite, 0x00FFFFFF}},
        // A transparent pixel right of (0, 0) does not stop the share of the
        // pixel two to the right: 32 falls to 0 and gives 4, lifting 60 to 64.
        PictureCase{"HoleDoesNotBlockTheNextNeighbour", kAt, 3, 1, 0x020202, 0,
                    {0xFF202020, 0x00123456, 0xFF3C3C3C},
                    {kBlack, 0x00123456, kGrey}},
        PictureCase{"OnlyChangedChannelsSpread", kFl, 2, 1, kOneStep, 0,
                    {0xFF800000, 0xFF000000}, {0xFFFF0000, 0xFF000000}},
        PictureCase{"TinyErrorSpreadsNothing", kFl, 2, 1, 0x020202, 0,
                    kTinyErrorIn, kTinyErrorOut},
        PictureCase{"TinyErrorSpreadsNothing", kBu, 2, 1, 0x020202, 0,
                    kTinyErrorIn, kTinyErrorOut},
        PictureCase{"TinyErrorSpreadsNothing", kS2, 2, 1, 0x020202, 0,
                    kTinyErrorIn, kTinyErrorOut},
        PictureCase{"TinyErrorSpreadsNothing", kAt, 2, 1, 0x020202, 0,
                    kTinyErrorIn, kTinyErrorOut},
        // 4 / 8 = 0.5 rounds away from zero to 1, which lifts 63 to 64.
        PictureCase{"HalfShareRoundsUp", kAt, 2, 1, 0x020202, 0,
                    {0xFF040404, 0xFF3F3F3F}, {kBlack, kGrey}},
        PictureCase{"ZeroLevels", kFl, 3, 2, 0, 0, kZeroLevelsIn, kZeroLevelsOut},
        PictureCase{"ZeroLevels", kBu, 3, 2, 0, 0, kZeroLevelsIn, kZeroLevelsOut},
        PictureCase{"ZeroLevels", kS2, 3, 2, 0, 0, kZeroLevelsIn, kZeroLevelsOut},
        PictureCase{"ZeroLevels", kAt, 3, 2, 0, 0, kZeroLevelsIn, kZeroLevelsOut},
        // From the middle of the first row: (0, 0) is left alone and (1, 0)
        // diffuses with its own column in the edge tests.
        PictureCase{"StartInsideARow", kFl, 3, 2, kOneStep, 1, kGrey3x2,
                    {kGrey, kWhite, kBlack, kBlack, kWhite, kBlack}}),
    picture_case_name);

class DiffusionRun : public testing::TestWithParam<Diffuser> {};

struct RandomPicture {
  int32_t width;
  int32_t height;
  uint32_t levels;
};

// Widths of 1 to 3 are narrower than the reach of the wider kernels, so left and right edge tests
// apply to the same pixel. The channels mostly get different step counts, and 0x000102 gives red 0
// steps.
const RandomPicture kRandomPictures[] = {
    {1, 9, 0x010101},  {2, 7, 0x020304}, {3, 5, 0x000102},
    {17, 11, 0x030303}, {64, 6, 0x07100F}, {5, 40, 0x010203}};

TEST_P(DiffusionRun, SlicedRunsEqualOneCall) {
  const DiffusionKernel& kernel = *GetParam().kernel;
  // A fixed seed makes the slice lengths the same in each run, so a failure can be repeated.
  std::mt19937 rows_per_call(7);
  uint32_t seed = 100;
  for (const RandomPicture& p : kRandomPictures) {
    SCOPED_TRACE(testing::Message() << p.width << "x" << p.height);
    const std::vector<uint32_t> input = random_argb(p.width, p.height, ++seed);
    const std::vector<uint32_t> whole =
        dither_in_one_call(kernel, input, p.width, p.height, p.levels);
    // Guards the comparisons below: a routine that changed nothing would otherwise agree with
    // itself however it was sliced.
    EXPECT_NE(whole, input);

    const std::vector<uint32_t> row_by_row = dither_run(
        kernel, input, p.width, p.height, p.levels,
        [&](int32_t start, auto&& call) {
          // Each call needs a clock of its own, since the time allowed is measured anew from the
          // start of the call.
          auto ticks = row_by_row_ticks();
          const int32_t next = call(ticks.source());
          EXPECT_EQ(next, start + p.width);
          return next;
        });
    EXPECT_EQ(row_by_row, whole);

    // The budget runs out after a random number of rows in each call.
    const std::vector<uint32_t> random_rows = dither_run(
        kernel, input, p.width, p.height, p.levels,
        [&](int32_t start, auto&& call) {
          const int32_t rows = static_cast<int32_t>(rows_per_call() % 4) + 1;
          // The clock is read once at the start and once after each finished row. For 2 rows the
          // readings are 5000, 5000 and 6001: the time has not run out after the first row but has
          // after the second, so the call stops there.
          std::vector<uint64_t> readings(static_cast<size_t>(rows), 5000);
          readings.push_back(6001);
          ScriptedTicks ticks(std::move(readings));
          const int32_t next = call(ticks.source());
          // Near the bottom fewer rows may be left than were drawn; the call then ends with the
          // picture, before its clock reaches the late reading.
          EXPECT_EQ(next, std::min(start + rows * p.width, p.width * p.height));
          return next;
        });
    EXPECT_EQ(random_rows, whole);
  }
}

// The rules written out pixel by pixel with none of the routine's
// preparation: the share by the double rule at each use, the edge tests as
// the literal comparisons, channels without error skipped.
std::vector<uint32_t> diffuse_plainly(const DiffusionKernel& kernel,
                                      std::vector<uint32_t> pixels,
                                      int32_t width, int32_t height,
                                      uint32_t levels, int32_t start) {
  const LevelTables tables = build_level_tables(levels);
  const double scale = 1.0 / kernel.divisor;
  for (int32_t i = start; i < width * height; ++i) {
    const int32_t x = i % width;
    const int32_t y = i / width;
    const uint32_t pixel = pixels[static_cast<size_t>(i)];
    if (is_transparent(pixel)) continue;
    // The value read here already includes the shares of earlier pixels, and it is saved before
    // the pixel is overwritten, because the error is the difference between the two.
    const int old_value[3] = {red_of(pixel), green_of(pixel), blue_of(pixel)};
    const uint32_t quantised =
        with_channels(pixel, nearest_level(tables.red, old_value[0]),
                      nearest_level(tables.green, old_value[1]),
                      nearest_level(tables.blue, old_value[2]));
    // An unchanged pixel has an error of 0 in each channel, so there is nothing to write or
    // spread.
    if (quantised == pixel) continue;
    pixels[static_cast<size_t>(i)] = quantised;
    const int new_value[3] = {red_of(quantised), green_of(quantised),
                              blue_of(quantised)};
    for (const DiffusionNeighbour& n : kernel.neighbours) {
      // The tests look at the column and not at the index. In a picture 3 wide, the pixel right of
      // x = 2 would have index i + 1, which is the first pixel of the next row and inside the
      // buffer, so a missing test would go unnoticed by any bounds check.
      if (n.dx == 1 && !(x < width - 1)) continue;
      if (n.dx == 2 && !(x < width - 2)) continue;
      if (n.dx == -1 && !(x > 0)) continue;
      if (n.dx == -2 && !(x > 1)) continue;
      if (n.dy == 1 && !(y < height - 1)) continue;
      if (n.dy == 2 && !(y < height - 2)) continue;
      uint32_t& target =
          pixels[static_cast<size_t>(i + n.dy * width + n.dx)];
      // A transparent target keeps its bits and the share meant for it is lost; it is not given to
      // the other neighbours.
      if (is_transparent(target)) continue;
      int channel[3] = {red_of(target), green_of(target), blue_of(target)};
      for (int c = 0; c < 3; ++c) {
        const int d = old_value[c] - new_value[c];
        if (d == 0) continue;
        const double e = d * scale;
        // The cast cuts towards 0, so the half must carry the sign of the error. For d -127,
        // weight 7, divisor 16 the sum is -55.5625 - 0.5 = -56.0625, which gives -56.
        const double half = e < 0 ? -0.5 : 0.5;
        const int sum = channel[c] + static_cast<int>(e * n.weight + half);
        // Clamping at each arrival makes the order of the source pixels matter: 250 + 30 - 22
        // gives 233 here, not 255 as a single clamp of the sum would. The order of neighbours
        // within one kernel does not matter, since their targets are distinct.
        channel[c] = sum < 0 ? 0 : sum > 255 ? 255 : sum;
      }
      target = with_channels(target, channel[0], channel[1], channel[2]);
    }
  }
  return pixels;
}

TEST_P(DiffusionRun, MatchesThePlainRules) {
  const DiffusionKernel& kernel = *GetParam().kernel;
  // The last two words mix extremes: 0x000110 gives red no steps, and 0x06FF02 gives green 255
  // steps, where each value is its own level and that channel never has an error to spread.
  const uint32_t levels_to_try[] = {0x010101, 0x020202, 0x030507, 0x000110,
                                  0x06FF02};
  uint32_t seed = 300;
  // The small widths and heights include pictures with no room for some or all neighbours, down to
  // a single pixel.
  for (int32_t width = 1; width <= 9; ++width) {
    for (const int32_t height : {1, 2, 3, 7}) {
      for (const uint32_t levels : levels_to_try) {
        SCOPED_TRACE(testing::Message() << width << "x" << height << " levels "
                                        << std::hex << levels);
        const std::vector<uint32_t> input = random_argb(width, height, ++seed);
        // A third of the way in puts the start at 0 for the smallest pictures and often inside a
        // row for the others; 4x2 starts at 8 / 3 = 2.
        const int32_t start = (width * height) / 3;
        std::vector<uint32_t> pixels = input;
        auto ticks = frozen_ticks();
        EXPECT_EQ(diffuse_error(pixels.data(), width, height, levels, start,
                                kernel, ticks.source(), heap_working_memory()),
                  width * height);
        ASSERT_EQ(pixels,
                  diffuse_plainly(kernel, input, width, height, levels, start));
      }
    }
  }
}

// Pixels before `start` spread nothing and are left alone, so a call from
// `start` matches a whole run over the same picture with those pixels made
// transparent, wherever in a row `start` lies.
TEST_P(DiffusionRun, StartInsideARowMatchesARunWithHolesBeforeIt) {
  const DiffusionKernel& kernel = *GetParam().kernel;
  const int32_t width = 9;
  const int32_t height = 6;
  const uint32_t levels = 0x010203;
  const std::vector<uint32_t> input = random_argb(width, height, 21);
  // With 9 columns these cover the first and last columns, where the edge tests decide, a start in
  // mid-row (22 is row 2, column 4), the end of a lower row (44) and the last pixel of the picture
  // (53).
  for (const int32_t start : {1, 2, 3, 6, 7, 8, 22, 44, 53}) {
    SCOPED_TRACE(testing::Message() << "start " << start);
    std::vector<uint32_t> holes_before = input;
    for (int32_t i = 0; i < start; ++i) {
      // Clearing the alpha alone turns the pixel into a hole that neither spreads nor receives
      // error.
      holes_before[static_cast<size_t>(i)] &= ~kAlphaMask;
    }
    const std::vector<uint32_t> whole =
        dither_in_one_call(kernel, holes_before, width, height, levels);

    std::vector<uint32_t> from_start = input;
    auto ticks = frozen_ticks();
    EXPECT_EQ(diffuse_error(from_start.data(), width, height, levels, start,
                            kernel, ticks.source(), heap_working_memory()),
              width * height);
    // The part before start is held against the input and not against whole, whose pixels there
    // have lost their alpha.
    EXPECT_TRUE(std::equal(input.begin(), input.begin() + start,
                           from_start.begin()));
    EXPECT_TRUE(std::equal(whole.begin() + start, whole.end(),
                           from_start.begin() + start));
  }
}

TEST_P(DiffusionRun, KeepsAlphaAndHolesAndLandsOnTheGrid) {
  const DiffusionKernel& kernel = *GetParam().kernel;
  const uint32_t levels = 0x02050A;
  const LevelTables tables = build_level_tables(levels);
  const std::vector<uint32_t> input = random_argb(23, 19, 5, 4);
  const std::vector<uint32_t> output =
      dither_in_one_call(kernel, input, 23, 19, levels);
  for (size_t i = 0; i < input.size(); ++i) {
    if (is_transparent(input[i])) {
      // A hole is compared bit for bit and then skipped, as its colour need not lie on the grid.
      EXPECT_EQ(output[i], input[i]) << "pixel " << i;
      continue;
    }
    EXPECT_EQ(output[i] & kAlphaMask, input[i] & kAlphaMask) << "pixel " << i;
    // A level is its own nearest level, so a value that maps to itself is on the grid. With 2
    // steps the levels are 0, 128 and 255; an output of 127 would map to 128 and fail.
    EXPECT_EQ(nearest_level(tables.red, red_of(output[i])), red_of(output[i]));
    EXPECT_EQ(nearest_level(tables.green, green_of(output[i])),
              green_of(output[i]));
    EXPECT_EQ(nearest_level(tables.blue, blue_of(output[i])),
              blue_of(output[i]));
  }
}

TEST_P(DiffusionRun, APictureOnTheGridIsUnchanged) {
  const DiffusionKernel& kernel = *GetParam().kernel;
  std::mt19937 generator(11);
  for (const uint32_t levels : {0x010101u, 0x030507u, 0x00FF10u, 0x322364u}) {
    const LevelTables tables = build_level_tables(levels);
    auto grid_value = [&](const LevelTable& table) {
      // A channel with n steps has n + 1 levels, so the index runs from 0 to steps; with 0 steps
      // it is always 0.
      return table.entries[generator() % static_cast<unsigned>(table.steps + 1)];
    };
    std::vector<uint32_t> input = random_argb(13, 9, levels);
    for (uint32_t& pixel : input) {
      if (is_transparent(pixel)) continue;
      // C++ leaves open in which order the three arguments draw from the generator, so the
      // pictures may differ between compilers. The test holds for any grid values and does not
      // depend on it.
      pixel = with_channels(pixel, grid_value(tables.red),
                            grid_value(tables.green), grid_value(tables.blue));
    }
    EXPECT_EQ(dither_in_one_call(kernel, input, 13, 9, levels), input)
        << "levels " << std::hex << levels;
  }
}

// With 255 steps the 256 levels are the byte values themselves, so no pixel has an error.
TEST_P(DiffusionRun, FullStepsLeaveAnyPictureUnchanged) {
  const std::vector<uint32_t> input = random_argb(31, 7, 3);
  EXPECT_EQ(dither_in_one_call(*GetParam().kernel, input, 31, 7, 0xFFFFFF),
            input);
}

INSTANTIATE_TEST_SUITE_P(Kernels, DiffusionRun,
                         testing::ValuesIn(kAllDiffusers), diffuser_name);

struct Refusal {
  const char* name;
  int32_t width;
  int32_t height;
  int32_t start;
  bool null_pixels;
};

TEST(DiffusionRefusal, LeavesThePictureByteIdentical) {
  // Positions in a 4x4 picture run from 0 to 15, so 16 is the first start past the end. 65536 x
  // 32768 is 2^31, one more than an int32_t holds. The buffer has just 16 pixels whatever size is
  // claimed, so the arguments must be refused before a pixel is touched.
  const Refusal refusals[] = {
      {"width 0", 0, 4, 0, false},      {"height 0", 4, 0, 0, false},
      {"negative width", -4, 4, 0, false},
      {"start -1", 4, 4, -1, false},     {"start at the end", 4, 4, 16, false},
      {"null pixels", 4, 4, 0, true},
      {"count beyond 2^31 - 1", 65536, 32768, 0, false}};
  const std::vector<uint32_t> input = random_argb(4, 4, 9);
  for (const Diffuser& diffuser : kAllDiffusers) {
    for (const Refusal& r : refusals) {
      std::vector<uint32_t> pixels = input;
      uint32_t* buffer = r.null_pixels ? nullptr : pixels.data();
      EXPECT_EQ(diffuser.call(buffer, r.width, r.height, 0x010101, r.start), 0)
          << diffuser.name << ", " << r.name;
      EXPECT_EQ(pixels, input) << diffuser.name << ", " << r.name;
    }
  }
}

// The plan is the call's one allocation: refused, the call gives 0 from any
// start, leaves every pixel and never starts the clock.
TEST(DiffusionRefusal, WithoutMemoryForThePlanWritesNothingAndReadsNoClock) {
  const std::vector<uint32_t> input = random_argb(9, 5, 10);
  for (const Diffuser& diffuser : kAllDiffusers) {
    // Besides the start of the picture, 13 lies inside the second row of 9, so a start in mid-row
    // is refused in the same way.
    for (const int32_t start : {0, 13}) {
      std::vector<uint32_t> pixels = input;
      test::FailingMemory memory(1);
      ScriptedTicks ticks({0});
      EXPECT_EQ(diffuse_error(pixels.data(), 9, 5, 0x010203, start,
                              *diffuser.kernel, ticks.source(),
                              memory.memory()),
                0)
          << diffuser.name;
      // The refused request is counted too, so 1 means that the call asked once and gave up
      // without trying again.
      EXPECT_EQ(memory.allocations(), 1) << diffuser.name;
      EXPECT_EQ(pixels, input) << diffuser.name;
      EXPECT_EQ(ticks.reads(), 0) << diffuser.name;
    }
  }
}

// The highest start that is accepted, next to the refused start at the end. The last pixel turns
// white, and its error of -127 has no later neighbour to go to, so the other three stay grey.
TEST(DiffusionRefusal, LastPixelAloneIsAccepted) {
  for (const Diffuser& diffuser : kAllDiffusers) {
    std::vector<uint32_t> pixels{kGrey, kGrey, kGrey, kGrey};
    EXPECT_EQ(diffuser.call(pixels.data(), 2, 2, kOneStep, 3), 4)
        << diffuser.name;
    EXPECT_EQ(pixels, (std::vector<uint32_t>{kGrey, kGrey, kGrey, kWhite}))
        << diffuser.name;
  }
}

}  // namespace
}  // namespace kvo
