// The reducer subcommands: each output decoded again equals what the
// library's export makes of the same pixels with the same settings.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "kvoDither.h"
#include "thresholds/blue_noise.h"
#include "tools/fixture_images.h"
#include "tools/library_runs.h"
#include "tools/tool_runner.h"

namespace kvo::tools_test {
namespace {

// A noise texture and a matrix file that the cases below write beside the
// input, both smaller than the picture so that they tile.
const Picture kNoise{
    5,
    3,
    {0xFF00FF80, 0x10203040, 0xFFFFFFFF, 0x00000000, 0x7F7F7F7F, 0x80808080,
     0x01FE02FD, 0xFF123456, 0x00C0C0C0, 0x40404040, 0xA0B0C0D0, 0x33333333,
     0xEE000011, 0x99887766, 0x05050505}};
// The same six cells as text for the tool and as numbers for the library, 3 wide and 2 high. The
// two must be changed together. The -1 makes the tool read a negative cell.
const char kMatrixText[] = "0 5 -1\n3 2 7\n";
const int32_t kMatrix[] = {0, 5, -1, 3, 2, 7};

using Reduce = std::function<void(Picture&)>;

// Returns a function that changes the picture in place. Settings are captured by value because the
// function runs after this one has returned. The steps are packed one byte per channel, red
// highest.
Reduce posterized(uint32_t steps) {
  return [=](Picture& p) {
    run_to_end(p.width * p.height, [&](int32_t start) {
      return kvoImagePalette(p.pixels.data(), p.width, p.height, steps, start);
    });
  };
}

Reduce randomized(uint32_t steps, uint32_t seed) {
  return [=](Picture& p) {
    run_to_end(p.width * p.height, [&](int32_t start) {
      return kvoRandomDither(p.pixels.data(), p.width, p.height, steps, seed,
                             start);
    });
  };
}

// The closure owns its copy of the noise, so the pointer passed to the library stays good for as
// long as the function is kept, even when the caller's image is gone.
Reduce noise_dithered(std::vector<uint32_t> noise, int32_t width,
                      int32_t height, uint32_t steps) {
  return [=](Picture& p) {
    run_to_end(p.width * p.height, [&](int32_t start) {
      return kvoBNoiseDither(p.pixels.data(), p.width, p.height, noise.data(),
                             width, height, steps, start);
    });
  };
}

// As with the noise, the matrix is copied into the closure. Its length must be width times height,
// since the library gets only a pointer and the two sizes.
Reduce matrix_dithered(std::vector<int32_t> matrix, int32_t width,
                       int32_t height, uint32_t steps) {
  return [=](Picture& p) {
    run_to_end(p.width * p.height, [&](int32_t start) {
      return kvoMatrixDither(p.pixels.data(), p.width, p.height, matrix.data(),
                             width, height, steps, start);
    });
  };
}

Reduce levels_diffused(int32_t kernel, uint32_t options, int32_t strength,
                       uint32_t steps) {
  return [=](Picture& p) {
    // The buffer is made when the reducer runs, as its size needs the picture's width, and it sits
    // outside the inner lambda so that the errors carry over from one portion to the next.
    std::vector<int32_t> errors(
        static_cast<size_t>(kvoDiffusionErrorCount(p.width, kernel)));
    run_to_end(p.width * p.height, [&](int32_t start) {
      return kvoDiffuseLevels(p.pixels.data(), p.width, p.height, steps, kernel,
                              options, strength, errors.data(), start);
    });
  };
}

// What --grey and --mono do first: Rec. 601 luma in 16-bit fixed point on
// every visible pixel.
void make_grey(Picture& p) {
  for (uint32_t& pixel : p.pixels) {
    // Fully transparent pixels keep their colour untouched, which matters because the tests
    // compare whole ARGB values.
    if ((pixel >> 24) == 0) continue;
    const uint32_t y = ((pixel >> 16 & 0xFF) * 19595 +
                        (pixel >> 8 & 0xFF) * 38470 + (pixel & 0xFF) * 7471 +
                        32768) >> 16;
    // Multiplying by 0x010101 copies the luma into all three channels: 0x4C becomes 0x4C4C4C. The
    // weights add up to 65536, so the luma never exceeds 255 and no carry crosses a channel. The
    // alpha is kept.
    pixel = (pixel & 0xFF000000u) | y * 0x010101u;
  }
}

// The palette of a case onto a palette: fixed colours, or 0 with `build`
// colours for the library's palette of the picture; `grey` for --grey and
// --mono.
struct Onto {
  // With build at 0 the colours are used as they stand; any other value leaves them unread. The
  // cases fill this in by position, so the order of the fields must not change.
  std::vector<uint32_t> colors;
  int32_t build = 0;
  bool grey = false;
};

std::vector<uint32_t> palette_for(const Onto& onto, Picture& p) {
  // Greys the caller's picture itself, not a copy: the reducer that asked for the palette then
  // dithers the grey pixels. It comes before the building, so that a built palette would be made
  // from greys too.
  if (onto.grey) make_grey(p);
  if (onto.build == 0) return onto.colors;
  uint32_t entries[256] = {};
  const int32_t count =
      kvoBuildPalette(p.pixels.data(), p.width, p.height, onto.build, entries);
  // An EXPECT and not an ASSERT, because a fatal assertion cannot be used in a function that
  // returns a value.
  EXPECT_GT(count, 0);
  return std::vector<uint32_t>(entries, entries + count);
}

Reduce palette_diffused(Onto onto, int32_t kernel, uint32_t options,
                        int32_t strength) {
  return [=](Picture& p) {
    // The palette has to be settled before the first portion is dithered: afterwards the pixels
    // are partly replaced, and a palette built from them would differ.
    const std::vector<uint32_t> palette = palette_for(onto, p);
    std::vector<int32_t> errors(
        static_cast<size_t>(kvoDiffusionErrorCount(p.width, kernel)));
    // A null index plane is passed because only the pixels are compared here; the palette
    // command's tests are the ones that look at the indices.
    run_to_end(p.width * p.height, [&](int32_t start) {
      return kvoDiffusePalette(p.pixels.data(), p.width, p.height,
                               palette.data(), int32_t(palette.size()), kernel,
                               options, strength, nullptr, errors.data(),
                               start);
    });
  };
}

// Maps to the palette with a threshold matrix. It needs no error buffer, as nothing but the pixels
// and the start position passes from one portion to the next.
Reduce palette_ordered(Onto onto, std::vector<int32_t> matrix, int32_t width,
                       int32_t height, int32_t spread) {
  return [=](Picture& p) {
    const std::vector<uint32_t> palette = palette_for(onto, p);
    run_to_end(p.width * p.height, [&](int32_t start) {
      return kvoOrderedPalette(p.pixels.data(), p.width, p.height,
                               palette.data(), int32_t(palette.size()),
                               matrix.data(), width, height, spread, nullptr,
                               start);
    });
  };
}

// Works as palette_ordered does, with an ARGB noise texture in place of the matrix. The width and
// height are those of the texture and not of the picture.
Reduce palette_noise(Onto onto, std::vector<uint32_t> noise, int32_t width,
                     int32_t height, int32_t spread) {
  return [=](Picture& p) {
    const std::vector<uint32_t> palette = palette_for(onto, p);
    run_to_end(p.width * p.height, [&](int32_t start) {
      return kvoBNoisePalette(p.pixels.data(), p.width, p.height,
                              palette.data(), int32_t(palette.size()),
                              noise.data(), width, height, spread, nullptr,
                              start);
    });
  };
}

// The seed is passed again with each portion, next to the start position, so the same seed and
// picture can be compared with what the tool writes.
Reduce palette_random(Onto onto, uint32_t seed, int32_t spread) {
  return [=](Picture& p) {
    const std::vector<uint32_t> palette = palette_for(onto, p);
    run_to_end(p.width * p.height, [&](int32_t start) {
      return kvoRandomPalette(p.pixels.data(), p.width, p.height,
                              palette.data(), int32_t(palette.size()), seed,
                              spread, nullptr, start);
    });
  };
}

// Written out here rather than read from palettes/, so that a palette file
// that changed or went missing from the build shows.
const std::vector<uint32_t> kEga{
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
    0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
    0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
// Palette colours are written without an alpha byte, unlike the pixels they are matched against.
const std::vector<uint32_t> kCga{0x000000, 0x55FFFF, 0xFF55FF, 0xFFFFFF};
const std::vector<uint32_t> kBlackWhite{0x000000, 0xFFFFFF};

// Holds each of 0 to 15 once, row by row from the top.
std::vector<int32_t> bayer4() {
  return {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
}

// Holds each of 0 to 63 once. Its quadrants are four times the bayer4 cells plus 0 (top left), 2
// (top right), 3 (bottom left) and 1 (bottom right): the second row begins 48, 16, 56, 24 from 12,
// 4, 14, 6.
std::vector<int32_t> bayer8() {
  return {0,  32, 8,  40, 2,  34, 10, 42, 48, 16, 56, 24, 50, 18, 58, 26,
          12, 44, 4,  36, 14, 46, 6,  38, 60, 28, 52, 20, 62, 30, 54, 22,
          3,  35, 11, 43, 1,  33, 9,  41, 51, 19, 59, 27, 49, 17, 57, 25,
          15, 47, 7,  39, 13, 45, 5,  37, 63, 31, 55, 23, 61, 29, 53, 21};
}

// The expected result is a function that makes the reducer, so the work of making it, such as
// fetching the built-in noise, is put off until the case runs. An argument that starts with @
// names a file in the test's own directory.
struct ReducerCase {
  std::string name;
  std::vector<std::string> arguments;  // before INPUT -o OUTPUT
  std::function<Reduce()> expected;
};

// Level counts turn into steps by taking one off: 4,4,2 levels are the steps 3,3,1, packed as
// 0x030301. Raw steps go in as given, so 7,0,255 is 0x0700FF, with a zero in the middle channel.
std::vector<ReducerCase> reducer_cases() {
  return {
      {"PosterizeDefaultTwoLevels",
       {"posterize"},
       [] { return posterized(0x010101); }},
      {"PosteriseLevelList",
       {"posterise", "--levels", "4,4,2"},
       [] { return posterized(0x030301); }},
      {"PosterizeRawSteps",
       {"posterize", "--steps=7,0,255"},
       [] { return posterized(0x0700FF); }},
      {"DiffuseDefaultFloydSteinberg",
       {"diffuse", "--levels", "3"},
       [] { return levels_diffused(KVO_KERNEL_FLOYD_STEINBERG, 0, 256, 0x020202); }},
      {"DiffuseBurkes",
       {"diffuse", "--kernel", "burkes"},
       [] { return levels_diffused(KVO_KERNEL_BURKES, 0, 256, 0x010101); }},
      {"DiffuseSierra2",
       {"diffuse", "--kernel", "sierra2", "--levels", "2,3,4"},
       [] { return levels_diffused(KVO_KERNEL_SIERRA_TWO_ROW, 0, 256, 0x010203); }},
      {"DiffuseAtkinson",
       {"diffuse", "--kernel", "atkinson"},
       [] { return levels_diffused(KVO_KERNEL_ATKINSON, 0, 256, 0x010101); }},
      // Every kernel by kvoDiffuseLevels, by name or alias in any case.
      {"DiffuseJarvisByAliasInCapitals",
       {"diffuse", "--kernel", "JJN", "--levels", "3"},
       [] { return levels_diffused(KVO_KERNEL_JARVIS_JUDICE_NINKE, 0, 256, 0x020202); }},
      {"DiffuseStuckiSerpentineHalfStrength",
       {"diffuse", "--kernel", "stucki", "--serpentine", "--strength", "0.5"},
       [] { return levels_diffused(KVO_KERNEL_STUCKI, KVO_SERPENTINE, 128, 0x010101); }},
      {"DiffuseSierraThreeRowLinear",
       {"diffuse", "--kernel", "sierra", "--linear", "--levels", "4"},
       [] { return levels_diffused(KVO_KERNEL_SIERRA_THREE_ROW, KVO_LINEAR_LIGHT, 256, 0x030303); }},
      {"DiffuseSierraLite",
       {"diffuse", "--kernel", "sierra-2-4a"},
       [] { return levels_diffused(KVO_KERNEL_SIERRA_LITE, 0, 256, 0x010101); }},
      {"DiffuseFalseFloydSteinberg",
       {"diffuse", "--kernel", "false-fs", "--levels", "2,3,4"},
       [] { return levels_diffused(KVO_KERNEL_FALSE_FLOYD_STEINBERG, 0, 256, 0x010203); }},
      // Onto palettes: built in, built for the picture, greys.
      {"DiffuseOntoEga",
       {"diffuse", "--palette", "ega"},
       [] { return palette_diffused({kEga}, KVO_KERNEL_FLOYD_STEINBERG, 0, 256); }},
      {"DiffuseOntoBuiltPaletteWithEveryModifier",
       {"diffuse", "--colors", "8", "--kernel", "burkes", "--serpentine",
        "--linear", "--strength", "0.75"},
       [] {
         // No fixed colours and 8 to build. The strength 0.75 is 192 of 256.
         return palette_diffused({{}, 8}, KVO_KERNEL_BURKES,
                                 KVO_SERPENTINE | KVO_LINEAR_LIGHT, 192);
       }},
      {"DiffuseMono",
       {"diffuse", "--mono"},
       [] { return palette_diffused({kBlackWhite, 0, true}, KVO_KERNEL_FLOYD_STEINBERG, 0, 256); }},
      {"DiffuseGreyThree",
       {"diffuse", "--grey", "3", "--kernel", "atkinson"},
       [] {
         // Three evenly spaced greys: the middle one, 127.5, is rounded up to 128, or 0x80.
         return palette_diffused({{0x000000, 0x808080, 0xFFFFFF}, 0, true},
                                 KVO_KERNEL_ATKINSON, 0, 256);
       }},
      {"DiffuseOntoPaletteFile",
       {"diffuse", "--palette", "@three.gpl"},
       [] {
         // The colours of three.gpl as the test writes it, where 200 is 0xC8 and 40 is 0x28.
         return palette_diffused({{0x000000, 0xC82828, 0x28C8C8}},
                                 KVO_KERNEL_FLOYD_STEINBERG, 0, 256);
       }},
      {"MatrixOntoCgaWithASpread",
       {"matrix", "--palette", "CGA", "--matrix", "bayer4", "--spread", "40"},
       [] { return palette_ordered({kCga}, bayer4(), 4, 4, 40); }},
      {"MatrixMonoSpreadFromThePalette",
       {"matrix", "--mono"},
       [] {
         // Neither a matrix nor a spread is named on the command line, so this case pins both
         // defaults: the 8 by 8 Bayer matrix and a spread taken from the palette.
         return palette_ordered({kBlackWhite, 0, true}, bayer8(), 8, 8,
                                KVO_SPREAD_FROM_PALETTE);
       }},
      {"BluenoiseGreyFourFromAFile",
       {"bluenoise", "--grey", "4", "--noise", "@noise.png"},
       [] {
         // Four greys lie 255 / 3 = 85 (0x55) apart. The 5 and 3 are the size of kNoise and must
         // follow it if it changes.
         return palette_noise({{0x000000, 0x555555, 0xAAAAAA, 0xFFFFFF}, 0, true},
                              kNoise.pixels, 5, 3, KVO_SPREAD_FROM_PALETTE);
       }},
      {"RandomOntoBuiltPalette",
       {"random", "--colors", "5", "--seed", "7", "--spread", "0"},
       [] { return palette_random({{}, 5}, 7, 0); }},
      {"RandomOntoEga",
       {"random", "--palette", "ega"},
       [] { return palette_random({kEga}, 1, KVO_SPREAD_FROM_PALETTE); }},
      {"RandomDefaultSeed", {"random"}, [] { return randomized(0x010101, 1); }},
      {"RandomSeed",
       {"random", "--seed", "4000000000", "--levels", "4"},
       [] { return randomized(0x030303, 4000000000u); }},
      {"BluenoiseBuiltin",
       {"bluenoise", "--levels", "3"},
       [] {
         // The image is local to this lambda; noise_dithered takes its pixels by value, so the
         // reducer it returns does not depend on it.
         const kvodither::ArgbImage builtin = kvodither::builtin_blue_noise();
         return noise_dithered(builtin.pixels, builtin.width, builtin.height,
                               0x020202);
       }},
      {"BluenoiseFile",
       {"bluenoise", "--noise", "@noise.png"},
       [] { return noise_dithered(kNoise.pixels, 5, 3, 0x010101); }},
      {"MatrixDefaultBayer8",
       {"matrix", "--steps", "1"},
       [] { return matrix_dithered(bayer8(), 8, 8, 0x010101); }},
      {"MatrixBayer4",
       {"matrix", "--matrix", "bayer4", "--levels", "3"},
       [] { return matrix_dithered(bayer4(), 4, 4, 0x020202); }},
      // 43000 cells times 200 steps: past the bound of 32-bit threshold
      // arithmetic that the library once had.
      {"MatrixOfManyCells",
       {"matrix", "--matrix", "@wide.txt", "--steps", "200"},
       [] {
         std::vector<int32_t> wide(43000);
         for (size_t i = 0; i < wide.size(); ++i) {
           // 7919 is a prime that does not divide 43000, so the products modulo 43000 run through
           // each of 0 to 42999 exactly once, in a scattered order: cell 1 is 7919 and cell 6 is
           // 47514 - 43000 = 4514. The test writes wide.txt by the same formula.
           wide[i] = int32_t(i * 7919 % wide.size());
         }
         // One row of 43000 cells, as the file has no line break, and 200 steps, which is 0xC8, in
         // each channel. Only the first 37 columns' worth of cells line up with the picture's
         // width.
         return matrix_dithered(wide, int32_t(wide.size()), 1, 0xC8C8C8);
       }},
      {"MatrixFile",
       {"matrix", "--matrix", "@matrix.txt"},
       [] {
         // Read row by row, three cells to a row, as the lines of kMatrixText are.
         return matrix_dithered(
             std::vector<int32_t>(std::begin(kMatrix), std::end(kMatrix)), 3, 2,
             0x010101);
       }},
  };
}

class ReducerCommandTest : public ToolTest,
                           public ::testing::WithParamInterface<ReducerCase> {};

TEST_P(ReducerCommandTest, WritesTheLibrarysResult) {
  const ReducerCase& c = GetParam();
  // 37 by 23 is no multiple of the 8 by 8, 4 by 4, 5 by 3 or 3 by 2 tiles, so the last tile is cut
  // off on both sides of the picture.
  const Picture input = mixed_fixture(37, 23);
  write_rgba_png(path("in.png"), input);
  // The side files are written for every case, whether it uses them or not, which keeps the cases
  // plain data.
  write_rgba_png(path("noise.png"), kNoise);
  std::ofstream(path("matrix.txt")) << kMatrixText;
  std::ofstream(path("three.gpl")) << "GIMP Palette\n0 0 0\n200 40 40\n"
                                      "40 200 200\n";
  {
    // The block closes the stream before the tool starts; otherwise the end of the file could
    // still sit in its buffer and the matrix would be read short.
    std::ofstream wide(path("wide.txt"));
    for (size_t i = 0; i < 43000; ++i) wide << i * 7919 % 43000 << ' ';
  }

  std::vector<std::string> arguments;
  for (const std::string& argument : c.arguments) {
    // The directory is known only once the test runs, so the @ is replaced by a real path here:
    // @noise.png becomes the path of noise.png. Other arguments pass unchanged.
    arguments.push_back(argument.starts_with('@') ? path(argument.substr(1))
                                                  : argument);
  }
  arguments.insert(arguments.end(), {path("in.png"), "-o", path("out.png")});
  const ToolRun run = run_tool(arguments);
  ASSERT_EQ(run.status, 0) << run.err;
  // Success alone is not enough: a warning on the error stream fails the case as well.
  EXPECT_EQ(run.err, "");

  Picture expected = input;
  // The first call makes the reducer and the second applies it to the copy in place, leaving the
  // input for the last check.
  c.expected()(expected);
  const Picture written = read_png(path("out.png"));
  EXPECT_EQ(written.width, input.width);
  EXPECT_EQ(written.height, input.height);
  EXPECT_EQ(written.pixels, expected.pixels);
  // Guards against a case in which the tool and the library agree merely because neither altered
  // the picture.
  EXPECT_NE(written.pixels, input.pixels) << "the reducer changed nothing";
}

// The case names serve as test names, so they must be unique and hold no spaces or hyphens.
INSTANTIATE_TEST_SUITE_P(Cases, ReducerCommandTest,
                         ::testing::ValuesIn(reducer_cases()),
                         [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace kvo::tools_test
