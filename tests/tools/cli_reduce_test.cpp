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
const char kMatrixText[] = "0 5 -1\n3 2 7\n";
const int32_t kMatrix[] = {0, 5, -1, 3, 2, 7};

using Reduce = std::function<void(Picture&)>;

Reduce posterized(uint32_t steps) {
  return [=](Picture& p) {
    run_to_end(p.width * p.height, [&](int32_t start) {
      return kvoImagePalette(p.pixels.data(), p.width, p.height, steps, start);
    });
  };
}

Reduce diffused(int32_t (*diffuser)(uint32_t*, int32_t, int32_t, uint32_t,
                                    int32_t),
                uint32_t steps) {
  return [=](Picture& p) {
    run_to_end(p.width * p.height, [&](int32_t start) {
      return diffuser(p.pixels.data(), p.width, p.height, steps, start);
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

Reduce noise_dithered(std::vector<uint32_t> noise, int32_t width,
                      int32_t height, uint32_t steps) {
  return [=](Picture& p) {
    run_to_end(p.width * p.height, [&](int32_t start) {
      return kvoBNoiseDither(p.pixels.data(), p.width, p.height, noise.data(),
                             width, height, steps, start);
    });
  };
}

Reduce matrix_dithered(std::vector<int32_t> matrix, int32_t width,
                       int32_t height, uint32_t steps) {
  return [=](Picture& p) {
    run_to_end(p.width * p.height, [&](int32_t start) {
      return kvoMatrixDither(p.pixels.data(), p.width, p.height, matrix.data(),
                             width, height, steps, start);
    });
  };
}

std::vector<int32_t> bayer4() {
  return {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
}

std::vector<int32_t> bayer8() {
  return {0,  32, 8,  40, 2,  34, 10, 42, 48, 16, 56, 24, 50, 18, 58, 26,
          12, 44, 4,  36, 14, 46, 6,  38, 60, 28, 52, 20, 62, 30, 54, 22,
          3,  35, 11, 43, 1,  33, 9,  41, 51, 19, 59, 27, 49, 17, 57, 25,
          15, 47, 7,  39, 13, 45, 5,  37, 63, 31, 55, 23, 61, 29, 53, 21};
}

struct ReducerCase {
  std::string name;
  std::vector<std::string> arguments;  // before INPUT -o OUTPUT
  std::function<Reduce()> expected;
};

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
       [] { return diffused(kvoDiffFlDither, 0x020202); }},
      {"DiffuseBurkes",
       {"diffuse", "--kernel", "burkes"},
       [] { return diffused(kvoDiffBuDither, 0x010101); }},
      {"DiffuseSierra2",
       {"diffuse", "--kernel", "sierra2", "--levels", "2,3,4"},
       [] { return diffused(kvoDiffS2Dither, 0x010203); }},
      {"DiffuseAtkinson",
       {"diffuse", "--kernel", "atkinson"},
       [] { return diffused(kvoDiffAtDither, 0x010101); }},
      {"RandomDefaultSeed", {"random"}, [] { return randomized(0x010101, 1); }},
      {"RandomSeed",
       {"random", "--seed", "4000000000", "--levels", "4"},
       [] { return randomized(0x030303, 4000000000u); }},
      {"BluenoiseBuiltin",
       {"bluenoise", "--levels", "3"},
       [] {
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
           wide[i] = int32_t(i * 7919 % wide.size());
         }
         return matrix_dithered(wide, int32_t(wide.size()), 1, 0xC8C8C8);
       }},
      {"MatrixFile",
       {"matrix", "--matrix", "@matrix.txt"},
       [] {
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
  const Picture input = mixed_fixture(37, 23);
  write_rgba_png(path("in.png"), input);
  write_rgba_png(path("noise.png"), kNoise);
  std::ofstream(path("matrix.txt")) << kMatrixText;
  {
    std::ofstream wide(path("wide.txt"));
    for (size_t i = 0; i < 43000; ++i) wide << i * 7919 % 43000 << ' ';
  }

  std::vector<std::string> arguments;
  for (const std::string& argument : c.arguments) {
    arguments.push_back(argument.starts_with('@') ? path(argument.substr(1))
                                                  : argument);
  }
  arguments.insert(arguments.end(), {path("in.png"), "-o", path("out.png")});
  const ToolRun run = run_tool(arguments);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");

  Picture expected = input;
  c.expected()(expected);
  const Picture written = read_png(path("out.png"));
  EXPECT_EQ(written.width, input.width);
  EXPECT_EQ(written.height, input.height);
  EXPECT_EQ(written.pixels, expected.pixels);
  EXPECT_NE(written.pixels, input.pixels) << "the reducer changed nothing";
}

INSTANTIATE_TEST_SUITE_P(Cases, ReducerCommandTest,
                         ::testing::ValuesIn(reducer_cases()),
                         [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace kvo::tools_test
