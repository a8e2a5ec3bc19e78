#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "palette/colour_batches.h"
#include "palette/dib_pictures.h"
#include "palette/nearest_palette.h"
#include "palette/palette_mapping.h"
#include "support/twin_sets.h"

namespace kvo {
namespace {

using test::palette_bytes;
using test::Rgb;

Rgb random_rgb(std::mt19937& random) {
  return {static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
          static_cast<uint8_t>(random())};
}

std::vector<Rgb> random_colors(int count, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<Rgb> colors(static_cast<std::size_t>(count));
  for (Rgb& c : colors) c = random_rgb(random);
  return colors;
}

// A cube of levels 0, 50, ..., 250 and then greys: every pixel with a channel
// at 25, 75, ... lies halfway between levels, so most pixels of the grid
// below tie two, four or eight ways.
std::vector<Rgb> symmetric_cube() {
  std::vector<Rgb> colors;
  for (int r = 0; r < 6; ++r) {
    for (int g = 0; g < 6; ++g) {
      for (int b = 0; b < 6; ++b) {
        colors.push_back({static_cast<uint8_t>(r * 50),
                          static_cast<uint8_t>(g * 50),
                          static_cast<uint8_t>(b * 50)});
      }
    }
  }
  for (int k = 0; colors.size() < 256; ++k) {
    const auto grey = static_cast<uint8_t>(10 + k * 6);
    colors.push_back({grey, grey, grey});
  }
  return colors;
}

// Pairs mirrored about a centre, so that the centre and the points along the
// mirror planes are equally far from both of a pair, with duplicates of each.
std::vector<Rgb> mirrored_pairs() {
  std::mt19937 random(11);
  std::vector<Rgb> colors;
  const Rgb centre{128, 100, 140};
  while (colors.size() < 96) {
    const int dr = static_cast<int>(random() % 61) - 30;
    const int dg = static_cast<int>(random() % 61) - 30;
    const int db = static_cast<int>(random() % 61) - 30;
    const Rgb a{static_cast<uint8_t>(centre.red + dr),
                static_cast<uint8_t>(centre.green + dg),
                static_cast<uint8_t>(centre.blue + db)};
    const Rgb b{static_cast<uint8_t>(centre.red - dr),
                static_cast<uint8_t>(centre.green - dg),
                static_cast<uint8_t>(centre.blue - db)};
    colors.insert(colors.end(), {a, b, a});
  }
  return colors;
}

// Every colour twice, the copies far apart in index order.
std::vector<Rgb> duplicated(std::vector<Rgb> colors) {
  std::vector<Rgb> copy = colors;
  std::reverse(copy.begin(), copy.end());
  colors.insert(colors.end(), copy.begin(), copy.end());
  return colors;
}

struct PaletteCase {
  std::string name;
  std::function<std::vector<Rgb>()> colors;
};

void PrintTo(const PaletteCase& c, std::ostream* os) { *os << c.name; }

// The grid of pixels every `step` levels (which for a divisor of 25 holds
// every level and midpoint of the symmetric cube), every palette colour and
// the points halfway between palette colours.
std::vector<Rgb> pixels_around(const std::vector<Rgb>& colors, int step) {
  std::vector<Rgb> pixels;
  for (int r = 0; r < 256; r += step) {
    for (int g = 0; g < 256; g += step) {
      for (int b = 0; b < 256; b += step) {
        pixels.push_back({static_cast<uint8_t>(r), static_cast<uint8_t>(g),
                          static_cast<uint8_t>(b)});
      }
    }
  }
  std::mt19937 random(3);
  for (const Rgb& c : colors) {
    const Rgb other = colors[random() % colors.size()];
    pixels.push_back(c);
    pixels.push_back({static_cast<uint8_t>((c.red + other.red) / 2),
                      static_cast<uint8_t>((c.green + other.green) / 2),
                      static_cast<uint8_t>((c.blue + other.blue) / 2)});
  }
  return pixels;
}

// Each twin's search is the one its mapping table brings.
class NearestPaletteTwin
    : public test::TwinTest<kPaletteMappingFamily,
                            std::tuple<KernelSet, PaletteCase>> {};

// The vector search against the one-by-one search over a grid of pixels
// every 5 levels (which holds every midpoint of the symmetric cube), every
// palette colour and the points halfway between palette colours.
TEST_P(NearestPaletteTwin, AgreesWithTheSequentialSearch) {
  const std::vector<Rgb> colors = std::get<1>(GetParam()).colors();
  const std::vector<uint8_t> entries = palette_bytes(colors);
  const ActivePalette palette =
      load_active_palette(entries.data(), static_cast<int>(colors.size()));
  for (const Rgb& p : pixels_around(colors, 5)) {
    ASSERT_EQ(twin().nearest(palette, p.red, p.green, p.blue),
              scalar().nearest(palette, p.red, p.green, p.blue))
        << "pixel " << int{p.red} << ", " << int{p.green} << ", "
        << int{p.blue};
  }
}

const PaletteCase kPaletteCases[] = {
    PaletteCase{"OneEntry", [] { return random_colors(1, 1); }},
    PaletteCase{"Two", [] { return random_colors(2, 2); }},
    PaletteCase{"FifteenShortOfAGroup", [] { return random_colors(15, 3); }},
    PaletteCase{"OneGroup", [] { return random_colors(16, 4); }},
    PaletteCase{"OneOverAGroup", [] { return random_colors(17, 5); }},
    PaletteCase{"Hundred", [] { return random_colors(100, 6); }},
    PaletteCase{"Full", [] { return random_colors(256, 7); }},
    PaletteCase{"AllEqual",
                [] {
                  return std::vector<Rgb>(256, Rgb{90, 140, 60});
                }},
    PaletteCase{"AllEqualGrey",
                [] {
                  return std::vector<Rgb>(256, Rgb{77, 77, 77});
                }},
    PaletteCase{"Duplicates", [] { return duplicated(random_colors(128, 8)); }},
    PaletteCase{"SymmetricCube", symmetric_cube},
    PaletteCase{"MirroredPairs", mirrored_pairs},
    // Pixels 256 or farther from every entry: the saturated distances
    // cannot rank them.
    PaletteCase{"BlackOnly",
                [] {
                  return std::vector<Rgb>{{0, 0, 0}};
                }},
    PaletteCase{"Corners", [] {
                  return std::vector<Rgb>{
                      {0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 0, 255}};
                }}};

KVO_INSTANTIATE_TWIN_TESTS_OVER(NearestPaletteTwin, kPaletteMappingFamily,
                                testing::ValuesIn(kPaletteCases));

// The twin's indices for `keys` against the reference's, in calls of
// `per_call` colours (the last one shorter).
void expect_reference_indices(const ColourBatchKernels& twin,
                              const ColourBatchKernels& scalar,
                              const ActivePalette& palette,
                              const std::vector<uint32_t>& keys,
                              int64_t per_call) {
  const auto count = static_cast<int64_t>(keys.size());
  std::vector<uint8_t> expected(keys.size());
  std::vector<uint8_t> found(keys.size(), 0xEE);
  std::vector<uint64_t> scratch(
      static_cast<std::size_t>(colour_batch_scratch_words(per_call)));
  for (int64_t first = 0; first < count; first += per_call) {
    const int64_t n = std::min(per_call, count - first);
    scalar.search(palette, keys.data() + first, n, expected.data() + first,
                  scratch.data());
    twin.search(palette, keys.data() + first, n, found.data() + first,
                scratch.data());
  }
  for (std::size_t k = 0; k < keys.size(); ++k) {
    ASSERT_EQ(found[k], expected[k])
        << "colour " << std::hex << keys[k] << " of " << std::dec << per_call
        << " a call";
  }
}

class ColourBatchTwin
    : public test::TwinTest<kColourBatchFamily,
                            std::tuple<KernelSet, PaletteCase>> {
 protected:
  void expect_reference_indices(const ActivePalette& palette,
                                const std::vector<uint32_t>& keys,
                                int64_t per_call) {
    kvo::expect_reference_indices(twin(), scalar(), palette, keys, per_call);
  }
};

// The batch search against the one-by-one search over the pixels above,
// every 25 levels, in one call, and over random pixels in calls of a number
// that leaves a short last batch, and of one colour.
TEST_P(ColourBatchTwin, AgreesWithTheSequentialSearch) {
  const std::vector<Rgb> colors = std::get<1>(GetParam()).colors();
  const std::vector<uint8_t> entries = palette_bytes(colors);
  const ActivePalette palette =
      load_active_palette(entries.data(), static_cast<int>(colors.size()));
  std::vector<uint32_t> keys;
  for (const Rgb& p : pixels_around(colors, 25)) {
    keys.push_back(uint32_t{p.red} << 16 | uint32_t{p.green} << 8 | p.blue);
  }
  expect_reference_indices(palette, keys, kMostBatchedColours);
  std::mt19937 random(5);
  std::vector<uint32_t> random_keys(4000);
  for (uint32_t& key : random_keys) key = random() & 0xFFFFFFu;
  expect_reference_indices(palette, random_keys, 1000 + 13);
  random_keys.resize(40);
  expect_reference_indices(palette, random_keys, 1);
}

KVO_INSTANTIATE_TWIN_TESTS_OVER(ColourBatchTwin, kColourBatchFamily,
                                testing::ValuesIn(kPaletteCases));

class ColourBatchTwinShells : public test::TwinTest<kColourBatchFamily> {};

// A batch of colours that lie on an entry leaves the next batch, of colours
// from 33 to 63 of blue, a first shell of nothing beyond its box: the entry
// at 34 inside the box is the nearest found for every colour, yet 70,
// outside the box, lies nearer to those above 52. Alone, (0, 0, 200) is no
// nearer than 133 to any of them, so a batch without (0, 0, 34) finds no
// entry in its first shell at all.
TEST_P(ColourBatchTwinShells, WeighEntriesBeyondTheFirstShell) {
  struct Case {
    const char* name;
    std::vector<Rgb> colors;
  };
  const Case cases[] = {
      {"an entry in the box", {{0, 0, 0}, {0, 0, 34}, {0, 0, 70}}},
      {"none in the box", {{0, 0, 0}, {0, 0, 200}}},
  };
  std::vector<uint32_t> keys(16, 0);
  for (uint32_t blue = 33; blue <= 63; blue += 2) keys.push_back(blue);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> entries = palette_bytes(c.colors);
    const ActivePalette palette =
        load_active_palette(entries.data(), static_cast<int>(c.colors.size()));
    expect_reference_indices(twin(), scalar(), palette, keys,
                             kMostBatchedColours);
  }
}

KVO_INSTANTIATE_TWIN_TESTS(ColourBatchTwinShells, kColourBatchFamily);

class NearestPaletteTwinRandom : public test::TwinTest<kPaletteMappingFamily> {
};

// Random palettes of every size against random pixels.
TEST_P(NearestPaletteTwinRandom, AgreesWithTheSequentialSearch) {
  std::mt19937 random(21);
  for (int count = 1; count <= 256; ++count) {
    // Few levels per channel in some palettes, so that entries coincide.
    const uint32_t levels = count % 3 == 0 ? 4 : 256;
    std::vector<Rgb> colors(static_cast<std::size_t>(count));
    for (Rgb& c : colors) {
      c = {static_cast<uint8_t>(random() % levels * (255 / (levels - 1))),
           static_cast<uint8_t>(random() % levels * (255 / (levels - 1))),
           static_cast<uint8_t>(random() % levels * (255 / (levels - 1)))};
    }
    const std::vector<uint8_t> entries = palette_bytes(colors);
    const ActivePalette palette = load_active_palette(entries.data(), count);
    for (int k = 0; k < 400; ++k) {
      const Rgb p = random_rgb(random);
      ASSERT_EQ(twin().nearest(palette, p.red, p.green, p.blue),
                scalar().nearest(palette, p.red, p.green, p.blue))
          << count << " entries, pixel " << int{p.red} << ", " << int{p.green}
          << ", " << int{p.blue};
    }
  }
}

KVO_INSTANTIATE_TWIN_TESTS(NearestPaletteTwinRandom, kPaletteMappingFamily);

}  // namespace
}  // namespace kvo
