#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "kvoDither.h"
#include "palette/dib_pictures.h"

namespace kvo {
namespace {

using test::Dib24;
using test::Dib8;
using test::palette_bytes;
using test::Rgb;

int map_pixel(Rgb pixel, const std::vector<Rgb>& palette) {
  Dib24 source(1, 1);
  source.set(0, 0, pixel);
  Dib8 indices(1, 1);
  const std::vector<uint8_t> entries = palette_bytes(palette);
  EXPECT_EQ(VRAMCopyPalMode(source.data(), indices.data(), 1, 1,
                            static_cast<int32_t>(palette.size()),
                            entries.data(), 0),
            1);
  return indices.at(0, 0);
}

// Three entries at squared distance 25 from the pixel, offset by (0, 3, 4),
// (3, 4, 0) and (4, 0, 3): each channel rule settles the two ties of the
// search differently, red keeping entry 0, blue taking entry 1 and keeping it
// against entry 2, green taking entry 2.
std::vector<Rgb> three_way_tie(Rgb p) {
  auto minus = [&](int r, int g, int b) {
    return Rgb{static_cast<uint8_t>(p.red - r),
               static_cast<uint8_t>(p.green - g),
               static_cast<uint8_t>(p.blue - b)};
  };
  return {minus(0, 3, 4), minus(3, 4, 0), minus(4, 0, 3)};
}
constexpr int kRedRule = 0;
constexpr int kBlueRule = 1;
constexpr int kGreenRule = 2;

struct NearestCase {
  std::string name;
  std::vector<Rgb> palette;
  Rgb pixel;
  int expected;
};

void PrintTo(const NearestCase& c, std::ostream* os) { *os << c.name; }

class NearestPalette : public testing::TestWithParam<NearestCase> {};

TEST_P(NearestPalette, PicksTheEntry) {
  const NearestCase& c = GetParam();
  EXPECT_EQ(map_pixel(c.pixel, c.palette), c.expected);
}

const Rgb kFar{250, 0, 250};
const Rgb kGrey40{40, 40, 40};

INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, NearestPalette,
    testing::Values(
        // A grey pixel would let a later duplicate win its tie, so only the
        // early end of the search on an exact match keeps entry 3.
        NearestCase{"ExactMatchTakesTheLowestIndex",
                    {kFar, kFar, kFar, kGrey40, kFar, kFar, kFar, kGrey40},
                    kGrey40, 3},
        NearestCase{"EqualGreyEntriesTheLaterWins",
                    {{10, 10, 10}, {10, 10, 10}}, {40, 40, 40}, 1},
        NearestCase{"EqualLightGreyEntriesTheLaterWins",
                    {{200, 200, 200}, {200, 200, 200}}, {220, 220, 220}, 1},
        NearestCase{"EqualEntriesForAColourTheEarlierStays",
                    {{10, 10, 10}, {10, 10, 10}}, {40, 20, 10}, 0},
        NearestCase{"RedRuleNearerRedWins",
                    {{210, 100, 40}, {200, 110, 60}}, {200, 100, 50}, 1},
        NearestCase{"RedRuleNearerRedWinsInTheOtherOrder",
                    {{200, 110, 60}, {210, 100, 40}}, {200, 100, 50}, 0},
        NearestCase{"DarkGreyHigherBlueLowerRedGreen",
                    {{52, 50, 48}, {48, 50, 52}}, {50, 50, 50}, 1},
        NearestCase{"DarkGreyLowerBlueLoses",
                    {{126, 127, 128}, {128, 127, 126}}, {127, 127, 127}, 0},
        NearestCase{"LightGreyAt128",
                    {{127, 128, 129}, {129, 128, 127}}, {128, 128, 128}, 1},
        NearestCase{"LightGrey",
                    {{199, 200, 201}, {201, 200, 199}}, {200, 200, 200}, 1},
        // Equal green, but red + green of the candidate (395) below that of
        // the best (399): the best stays, and in the other order the
        // candidate's lower green keeps the best too.
        NearestCase{"LightGreyLowerRedGreenLoses",
                    {{203, 196, 200}, {195, 200, 200}}, {200, 200, 200}, 0},
        NearestCase{"LightGreyLowerGreenLoses",
                    {{195, 200, 200}, {203, 196, 200}}, {200, 200, 200}, 0},
        NearestCase{"OneEntryTakesEveryPixel", {{0, 0, 0}}, {255, 255, 255},
                    0},
        NearestCase{"EntriesAtTheGreatestDistanceStillCount",
                    {{255, 255, 255}, {255, 255, 255}}, {0, 0, 0}, 1}),
    [](const auto& param_info) { return param_info.param.name; });

// One row per pixel condition of the tie-break, at its thresholds.
INSTANTIATE_TEST_SUITE_P(
    TieRules, NearestPalette,
    testing::Values(
        NearestCase{"RedGreatest", three_way_tie({200, 100, 50}),
                    {200, 100, 50}, kRedRule},
        NearestCase{"GreenGreatest", three_way_tie({50, 200, 100}),
                    {50, 200, 100}, kGreenRule},
        NearestCase{"BlueGreatest", three_way_tie({50, 100, 200}),
                    {50, 100, 200}, kBlueRule},
        NearestCase{"RedEqualsBlueAbove128", three_way_tie({129, 50, 129}),
                    {129, 50, 129}, kRedRule},
        NearestCase{"RedEqualsBlueAt128", three_way_tie({128, 50, 128}),
                    {128, 50, 128}, kBlueRule},
        NearestCase{"GreenEqualsBlueAbove128", three_way_tie({50, 129, 129}),
                    {50, 129, 129}, kBlueRule},
        NearestCase{"GreenEqualsBlueAt128", three_way_tie({50, 128, 128}),
                    {50, 128, 128}, kGreenRule},
        NearestCase{"RedEqualsGreenAbove128", three_way_tie({129, 129, 50}),
                    {129, 129, 50}, kGreenRule},
        NearestCase{"RedEqualsGreenAt128", three_way_tie({128, 128, 50}),
                    {128, 128, 50}, kRedRule},
        // The grey pair above under both grey rules: 127 is dark and keeps
        // entry 0, 128 is light and takes entry 1.
        NearestCase{"GreyAt127IsDark", {{126, 127, 128}, {128, 127, 126}},
                    {127, 127, 127}, 0},
        NearestCase{"GreyAt128IsLight", {{126, 127, 128}, {128, 127, 126}},
                    {128, 128, 128}, 1}),
    [](const auto& param_info) { return param_info.param.name; });

// Whatever the tie-break, the entry found is at the least distance, and an
// exact colour maps to the first entry that holds it. Checked over pictures
// that hit many entries exactly, so that channel order mistakes show.
TEST(NearestPaletteSearch, FindsTheLeastDistanceOverRandomPictures) {
  std::mt19937 random(7);
  auto channel = [&] { return static_cast<uint8_t>(random() % 256); };
  std::vector<Rgb> palette(61);
  for (Rgb& c : palette) c = {channel(), channel(), channel()};
  palette[40] = palette[12];
  const int32_t width = 53;
  const int32_t height = 19;
  Dib24 source(width, height);
  std::vector<Rgb> pixels;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const Rgb c = random() % 3 == 0 ? palette[random() % palette.size()]
                                      : Rgb{channel(), channel(), channel()};
      source.set(x, y, c);
      pixels.push_back(c);
    }
  }
  Dib8 indices(width, height);
  const std::vector<uint8_t> entries = palette_bytes(palette, 0x77);
  ASSERT_EQ(VRAMCopyPalMode(source.data(), indices.data(), width, height,
                            static_cast<int32_t>(palette.size()),
                            entries.data(), 0),
            height);

  auto distance = [](Rgb a, Rgb b) {
    const int r = a.red - b.red, g = a.green - b.green, bl = a.blue - b.blue;
    return r * r + g * g + bl * bl;
  };
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const Rgb pixel = pixels[static_cast<std::size_t>(y * width + x)];
      const int found = indices.at(x, y);
      ASSERT_LT(found, static_cast<int>(palette.size()));
      int least = 1 << 20;
      int first_exact = -1;
      for (std::size_t i = 0; i < palette.size(); ++i) {
        least = std::min(least, distance(pixel, palette[i]));
        if (first_exact < 0 && distance(pixel, palette[i]) == 0) {
          first_exact = static_cast<int>(i);
        }
      }
      ASSERT_EQ(distance(pixel, palette[static_cast<std::size_t>(found)]),
                least)
          << "at " << x << ", " << y;
      if (first_exact >= 0) {
        ASSERT_EQ(found, first_exact);
      }
    }
  }
}

// Entries lie 4 bytes apart, their reserved byte is skipped, and only the
// first paletteCount of them take part: entry 2 would be an exact match.
TEST(NearestPaletteSearch, ReadsOnlyTheCountedEntries) {
  const Rgb pixel{90, 60, 30};
  const std::vector<uint8_t> entries =
      palette_bytes({{0, 0, 0}, {100, 60, 30}, pixel}, 0xFF);
  Dib24 source(1, 1);
  source.set(0, 0, pixel);
  Dib8 indices(1, 1);
  ASSERT_EQ(VRAMCopyPalMode(source.data(), indices.data(), 1, 1, 2,
                            entries.data(), 0),
            1);
  EXPECT_EQ(indices.at(0, 0), 1);
}

}  // namespace
}  // namespace kvo
