// The palette pipeline and the colour census: the BMP read back holds the
// palette the library collects or the one given, and the indices that
// VRAMCopyPalMode makes of the same 24-bit pixels.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "kvoDither.h"
#include "tools/fixture_images.h"
#include "tools/library_runs.h"
#include "tools/tool_runner.h"

namespace kvo::tools_test {
namespace {

// The picture as a bottom-up 24-bit DIB, every pixel laid over white by
// its alpha, as the tool documents.
struct Dib {
  // The stride is the length of a row in bytes with its padding, and the pixel bytes run blue,
  // green, red.
  int32_t width, height, stride;
  std::vector<uint8_t> bytes;
};

Dib dib_of(const Picture& picture) {
  // Rounds the row length up to a multiple of 4, as a DIB requires: 19 pixels take 57 bytes and
  // get a stride of 60. The padding bytes stay 0.
  Dib dib{picture.width, picture.height, (picture.width * 3 + 3) / 4 * 4, {}};
  dib.bytes.assign(size_t(dib.stride) * size_t(dib.height), 0);
  for (int32_t y = 0; y < picture.height; ++y) {
    for (int32_t x = 0; x < picture.width; ++x) {
      const uint32_t pixel = picture.pixels[size_t(y * picture.width + x)];
      const uint32_t alpha = pixel >> 24;
      // Row 0 of the picture is its top row and goes last in the buffer, which begins with the
      // bottom row.
      uint8_t* out = dib.bytes.data() +
                     size_t(picture.height - 1 - y) * size_t(dib.stride) +
                     size_t(3 * x);
      // Channel 0 is the low byte of the ARGB value, blue, so counting upwards yields the blue,
      // green, red order of a DIB.
      for (int c = 0; c < 3; ++c) {
        const uint32_t channel = pixel >> (8 * c) & 0xFF;
        // Blends with white and rounds to the nearest value. Alpha 255 returns the channel
        // unchanged and alpha 0 gives 255 whatever the colour; a black channel at alpha 128 gives
        // (0 + 32385 + 127) / 255 = 127.
        out[c] = uint8_t((channel * alpha + 255 * (255 - alpha) + 127) / 255);
      }
    }
  }
  return dib;
}

// Lays each colour out as the four bytes of a DIB palette entry: blue, green, red and a zero.
// 0xC82828 becomes 28 28 C8 00, and a top byte in the input is dropped.
std::vector<uint8_t> entries_of(const std::vector<uint32_t>& colors) {
  std::vector<uint8_t> entries;
  for (uint32_t color : colors) {
    entries.insert(entries.end(), {uint8_t(color), uint8_t(color >> 8),
                                   uint8_t(color >> 16), 0});
  }
  return entries;
}

// The library's indices for the DIB and palette, one per pixel, rows
// bottom-up without padding, as read_bmp gives them.
std::vector<uint8_t> library_indices(const Dib& dib,
                                     const std::vector<uint32_t>& palette) {
  // The index plane has one byte per pixel but its rows are also padded to 4 bytes, so a width of
  // 21 takes 24. This differs from the stride of the 24-bit source.
  const int32_t stride = (dib.width + 3) / 4 * 4;
  std::vector<uint8_t> padded(size_t(stride) * size_t(dib.height));
  const std::vector<uint8_t> entries = entries_of(palette);
  // The export works in portions and takes the row to go on from; run_to_end supplies that row,
  // with the height as the end.
  run_to_end(dib.height, [&](int32_t row) {
    return VRAMCopyPalMode(dib.bytes.data(), padded.data(), dib.width,
                           dib.height, int32_t(palette.size()), entries.data(),
                           row);
  });
  std::vector<uint8_t> indices;
  // Copies just the first width bytes of each padded row, leaving the rows in their bottom-up
  // order.
  for (int32_t y = 0; y < dib.height; ++y) {
    indices.insert(indices.end(), padded.begin() + y * stride,
                   padded.begin() + y * stride + dib.width);
  }
  return indices;
}

// Fills the palette up to the full table of a BMP with black entries, so that three colours in an
// 8-bit file compare as 256 entries.
std::vector<uint32_t> padded(std::vector<uint32_t> colors, size_t size) {
  colors.resize(size, 0);
  return colors;
}

// Five opaque colours: too many for a 1-bit BMP and few enough for a 4-bit one. Being opaque, they
// are unchanged by laying them over white.
const std::vector<uint32_t> kFive{0xFF102030, 0xFFFF0000, 0xFF00FF00,
                                  0xFFFFFFFF, 0xFF808080};

using PaletteCommandTest = ToolTest;

TEST_F(PaletteCommandTest, UsesThePicturesOwnColoursWhenTheyFit) {
  const Picture input = few_colors_fixture(19, 13, kFive);
  write_rgba_png(path("in.png"), input);
  const ToolRun run =
      run_tool({"palette", path("in.png"), "-o", path("out.bmp")});
  ASSERT_EQ(run.status, 0) << run.err;

  const Dib dib = dib_of(input);
  uint32_t census[256] = {};
  // The order in which the library lists the colours matters as much as the set, since the indices
  // compared below point into this list.
  const int32_t count =
      VRAMGetPalette(dib.bytes.data(), dib.width, dib.height, census);
  ASSERT_EQ(count, 5);
  const std::vector<uint32_t> palette(census, census + count);
  const BmpFile bmp = read_bmp(path("out.bmp"));
  EXPECT_EQ(bmp.width, 19);
  EXPECT_EQ(bmp.height, 13);
  EXPECT_EQ(bmp.bits, 4);
  EXPECT_EQ(bmp.palette, padded(palette, 16));
  EXPECT_EQ(bmp.indices, library_indices(dib, palette));
}

// Dithering is switched off so that each pixel maps on its own, which is what library_indices
// computes.
TEST_F(PaletteCommandTest, MapsToABuiltinPaletteLayingTransparencyOverWhite) {
  Picture input = mixed_fixture(21, 9);
  write_rgba_png(path("in.png"), input);
  const ToolRun run = run_tool(
      {"palette", path("in.png"), "--palette", "bw", "--dither", "none", "-o",
       path("out.bmp")});
  ASSERT_EQ(run.status, 0) << run.err;
  const BmpFile bmp = read_bmp(path("out.bmp"));
  EXPECT_EQ(bmp.bits, 1);
  EXPECT_EQ(bmp.palette, (std::vector<uint32_t>{0x000000, 0xFFFFFF}));
  EXPECT_EQ(bmp.indices, library_indices(dib_of(input), {0x000000, 0xFFFFFF}));
  // Pixel 0 of the fixture is transparent (and dark): it comes out white.
  ASSERT_EQ(input.pixels[0] >> 24, 0u);
  // The indices run bottom-up, so the top row of this 21 by 9 picture is row 8 and its first pixel
  // sits at 8 * 21 = 168. Index 1 is white.
  EXPECT_EQ(bmp.indices[size_t(8 * 21)], 1);
}

TEST_F(PaletteCommandTest, ReadsAGimpPaletteAndWritesTheBitsAsked) {
  const Picture input = mixed_fixture(13, 11);
  write_rgba_png(path("in.png"), input);
  // The temporary stream is closed at the end of the statement, so the file is complete before the
  // tool reads it. The decimal 200 40 40 is the 0xC82828 expected below.
  std::ofstream(path("p.gpl")) << "GIMP Palette\nName: three\n0 0 0 black\n"
                                  "200 40 40 red\n40 200 200 cyan\n";
  // Three colours would fit a smaller depth, so 8 bits in the output come from the option. The
  // dither option is given in its other spelling, with an equals sign and in capitals.
  const ToolRun run =
      run_tool({"palette", path("in.png"), "--palette", path("p.gpl"), "--bits",
                "8", "--dither=NONE", "-o", path("out.bmp")});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<uint32_t> palette{0x000000, 0xC82828, 0x28C8C8};
  const BmpFile bmp = read_bmp(path("out.bmp"));
  EXPECT_EQ(bmp.bits, 8);
  EXPECT_EQ(bmp.palette, padded(palette, 256));
  EXPECT_EQ(bmp.indices, library_indices(dib_of(input), palette));
}

TEST_F(PaletteCommandTest, BuildsTheLibrarysPaletteForManyColours) {
  Picture input = mixed_fixture(40, 30);
  // Forces full alpha so that laying over white changes nothing; otherwise kvoBuildPalette, which
  // gets the raw pixels below, would see other colours than the DIB holds.
  for (uint32_t& pixel : input.pixels) pixel |= 0xFF000000u;
  write_rgba_png(path("in.png"), input);
  const ToolRun run = run_tool(
      {"palette", path("in.png"), "--colors", "16", "--dither", "none", "-o",
       path("out.bmp")});
  ASSERT_EQ(run.status, 0) << run.err;

  const Dib dib = dib_of(input);
  // With 16 colours or fewer the picture's own colours would do, and the test would not reach the
  // building of a palette.
  ASSERT_GT(VRAMCountColor(dib.bytes.data(), dib.width, dib.height), 16);
  // The library's palette for the same (opaque) pixels.
  uint32_t entries[16] = {};
  ASSERT_EQ(kvoBuildPalette(input.pixels.data(), input.width, input.height,
                            16, entries),
            16);
  const std::vector<uint32_t> palette(entries, entries + 16);
  const BmpFile bmp = read_bmp(path("out.bmp"));
  EXPECT_EQ(bmp.bits, 4);
  EXPECT_EQ(bmp.palette, palette);
  EXPECT_EQ(bmp.indices, library_indices(dib, palette));
}

// The picture laid over white, opaque, as the palette command dithers it;
// turned grey by Rec. 601 luma for --grey and --mono.
Picture over_white(const Picture& picture, bool grey) {
  // Goes through dib_of so that the blending is the same in both references, then reads the
  // bottom-up BGR rows back into top-down ARGB.
  const Dib dib = dib_of(picture);
  Picture flat = picture;
  for (int32_t y = 0; y < picture.height; ++y) {
    for (int32_t x = 0; x < picture.width; ++x) {
      const uint8_t* bgr = dib.bytes.data() +
                           size_t(picture.height - 1 - y) * size_t(dib.stride) +
                           size_t(3 * x);
      uint32_t r = bgr[2], g = bgr[1], b = bgr[0];
      // The weights add up to 65536, so white stays exactly 255 and no result exceeds a byte;
      // 32768 rounds to nearest. Pure red gives (255 * 19595 + 32768) >> 16 = 76. The luma is
      // taken after the blend with white, not before.
      if (grey) r = g = b = (r * 19595 + g * 38470 + b * 7471 + 32768) >> 16;
      flat.pixels[size_t(y * picture.width + x)] =
          0xFF000000u | r << 16 | g << 8 | b;
    }
  }
  return flat;
}

// The options handed to the tool and, beside them, the library settings they must amount to. A
// strength of 256 is full strength, so 0.5 on the command line stands as 128 here.
struct DitherCase {
  std::string name;
  std::vector<std::string> options;
  bool grey;
  std::vector<uint32_t> palette;  // empty: the library's, of `build` colours
  int32_t build;
  int32_t kernel;
  uint32_t flags;
  int32_t strength;
  int32_t bits;
};

class PaletteDitherTest : public ToolTest,
                          public ::testing::WithParamInterface<DitherCase> {};

// The BMP holds the index plane kvoDiffusePalette gives for the picture
// laid over white, rows bottom-up, and the palette.
TEST_P(PaletteDitherTest, WritesTheLibrarysIndices) {
  const DitherCase& c = GetParam();
  Picture input = mixed_fixture(29, 17);
  write_rgba_png(path("in.png"), input);
  std::vector<std::string> arguments{"palette", path("in.png"), "-o",
                                     path("out.bmp")};
  arguments.insert(arguments.end(), c.options.begin(), c.options.end());
  const ToolRun run = run_tool(arguments);
  ASSERT_EQ(run.status, 0) << run.err;

  // Blending and greying come before the palette is built, so a built palette is drawn from the
  // colours that are then dithered.
  Picture flat = over_white(input, c.grey);
  std::vector<uint32_t> palette = c.palette;
  if (palette.empty()) {
    uint32_t entries[256] = {};
    const int32_t count = kvoBuildPalette(flat.pixels.data(), flat.width,
                                          flat.height, c.build, entries);
    palette.assign(entries, entries + count);
  }
  // The diffusion below is handed the pixel buffer of flat itself, so the undithered picture is
  // kept for the last check.
  const Picture before = flat;
  std::vector<uint8_t> indices(flat.pixels.size(), 0);
  // One error buffer, zeroed once, serves the entire run: the diffusion is done in portions, and
  // the errors one call leaves are needed by the next. Its size depends on the width and the
  // kernel.
  std::vector<int32_t> errors(
      static_cast<size_t>(kvoDiffusionErrorCount(flat.width, c.kernel)));
  // Here the position counts pixels, so the end is width times height, unlike the row count of
  // VRAMCopyPalMode.
  run_to_end(flat.width * flat.height, [&](int32_t start) {
    return kvoDiffusePalette(flat.pixels.data(), flat.width, flat.height,
                             palette.data(), int32_t(palette.size()), c.kernel,
                             c.flags, c.strength, indices.data(), errors.data(),
                             start);
  });
  std::vector<uint8_t> bottom_up;
  // kvoDiffusePalette fills the indices from the top row down, while read_bmp gives them from the
  // bottom up, so the rows are turned over before comparing.
  for (int32_t y = flat.height - 1; y >= 0; --y) {
    bottom_up.insert(bottom_up.end(), indices.begin() + y * flat.width,
                     indices.begin() + (y + 1) * flat.width);
  }
  const BmpFile bmp = read_bmp(path("out.bmp"));
  EXPECT_EQ(bmp.bits, c.bits);
  EXPECT_EQ(bmp.palette, padded(palette, size_t{1} << c.bits));
  EXPECT_EQ(bmp.indices, bottom_up);
  // Dithered, not the nearest colour of each pixel.
  EXPECT_NE(bmp.indices, library_indices(dib_of(before), palette));
}

// Each case changes the kernel, the palette source or the modifiers. The case with 12 built
// colours asks for 8 bits, so its expected table has 256 entries; the four-colour cases come out
// at 4 bits.
INSTANTIATE_TEST_SUITE_P(
    Cases, PaletteDitherTest,
    ::testing::Values(
        DitherCase{"MonoByDefaultFloydSteinberg", {"--mono"}, true,
                   {0x000000, 0xFFFFFF}, 0, KVO_KERNEL_FLOYD_STEINBERG, 0, 256,
                   1},
        DitherCase{"GreyFourAtkinson", {"--grey", "4", "--dither", "Atkinson"},
                   true, {0x000000, 0x555555, 0xAAAAAA, 0xFFFFFF}, 0,
                   KVO_KERNEL_ATKINSON, 0, 256, 4},
        DitherCase{"BuiltPaletteWithEveryModifier",
                   {"--colors", "12", "--dither", "jjn", "--serpentine",
                    "--linear", "--strength", "0.5", "--bits", "8"},
                   false, {}, 12, KVO_KERNEL_JARVIS_JUDICE_NINKE,
                   KVO_SERPENTINE | KVO_LINEAR_LIGHT, 128, 8},
        DitherCase{"BuiltinPaletteStucki",
                   {"--palette", "cga", "--dither", "stucki"}, false,
                   {0x000000, 0x55FFFF, 0xFF55FF, 0xFFFFFF}, 0,
                   KVO_KERNEL_STUCKI, 0, 256, 4}),
    [](const auto& test) { return test.param.name; });

TEST(PalettesCommand, ListsEveryBuiltinPaletteAsPaletteListDoes) {
  const ToolRun run = run_tool({"palettes"});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* name :
       {"bw ", "grey4 ", "grey16 ", "cga ", "ega ", "vga16 ", "web216 ",
        "handheld-green ", "fantasy16 ", "epaper3 ", "epaper7 "}) {
    // The newline put before both strings ties the match to the start of a line, the first line
    // included, and the space after each name keeps a longer name from matching.
    EXPECT_NE(("\n" + run.out).find("\n" + std::string(name)),
              std::string::npos)
        << name;
  }
  EXPECT_NE(run.out.find("epaper7         7 colours   E-paper, seven colours\n"
                         "                source: the ideal inks"),
            std::string::npos)
      << run.out;
  // The word is in capitals and no picture is named: asking for the list must work by itself in
  // each of these commands and print the same text as the command above.
  for (const char* command : {"palette", "diffuse", "matrix"}) {
    const ToolRun list = run_tool({command, "--palette", "LIST"});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out, run.out) << command;
  }
}

using CountCommandTest = ToolTest;

TEST_F(CountCommandTest, PrintsTheLibrarysCountAndList) {
  const Picture input = mixed_fixture(31, 7);
  write_rgba_png(path("in.png"), input);
  const Dib dib = dib_of(input);
  const int32_t count = VRAMCountColor(dib.bytes.data(), dib.width, dib.height);
  ToolRun run = run_tool({"count", path("in.png")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, std::to_string(count) + " colours\n");

  run = run_tool({"count", "--list", path("in.png")});
  ASSERT_EQ(run.status, 0) << run.err;
  // The fixture has 31 * 7 = 217 pixels, so it cannot hold more colours than this array.
  uint32_t census[256] = {};
  const int32_t listed =
      VRAMGetPalette(dib.bytes.data(), dib.width, dib.height, census);
  std::string expected;
  // The lines are compared in the library's own order, not sorted. Each is a hash sign, six
  // lower-case hex digits and a newline, which fits the 16-byte buffer with its closing zero.
  for (int32_t i = 0; i < listed; ++i) {
    char line[16];
    std::snprintf(line, sizeof line, "#%06x\n", census[i]);
    expected += line;
  }
  EXPECT_EQ(run.out, expected);
}

// A picture of a single colour is the one case where the word loses its plural ending.
TEST_F(CountCommandTest, CountsOneColourInTheSingular) {
  write_rgba_png(path("in.png"), few_colors_fixture(3, 3, {0xFF000000}));
  EXPECT_EQ(run_tool({"count", path("in.png")}).out, "1 colour\n");
}

}  // namespace
}  // namespace kvo::tools_test
