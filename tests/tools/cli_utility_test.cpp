// The pixel utilities: zoom and fill write what kvoZoom and kvoDrawRGB
// make of the same pixels; alpha and search print what kvoAlphaCheck and
// kvoSearchARGB find.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kvoDither.h"
#include "tools/fixture_images.h"
#include "tools/library_runs.h"
#include "tools/tool_runner.h"

namespace kvo::tools_test {
namespace {

using UtilityCommandTest = ToolTest;

// The 7 x 5 fixture includes transparent and half transparent pixels, so the comparison at the end
// also covers alpha and the colour bits under alpha 0.
TEST_F(UtilityCommandTest, ZoomWritesTheEnlargement) {
  const Picture input = mixed_fixture(7, 5);
  write_rgba_png(path("in.png"), input);
  const ToolRun run = run_tool(
      {"zoom", path("in.png"), "--factor", "3", "-o", path("out.png")});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<uint32_t> expected(size_t(21 * 15));
  // The caller supplies the target, which needs width x factor by height x factor pixels: 21 x 15
  // = 315 here.
  ASSERT_EQ(kvoZoom(input.pixels.data(), 7, 5, expected.data(), 3), 1);
  const Picture written = read_png(path("out.png"));
  EXPECT_EQ(written.width, 21);
  EXPECT_EQ(written.height, 15);
  EXPECT_EQ(written.pixels, expected);
}

TEST_F(UtilityCommandTest, FillPaintsVisiblePixels) {
  const Picture input = mixed_fixture(11, 6);
  write_rgba_png(path("in.png"), input);
  for (const char* color : {"3366cc", "#013366CC"}) {
    const ToolRun run = run_tool(
        {"fill", path("in.png"), "--color", color, "-o", path("out.png")});
    ASSERT_EQ(run.status, 0) << run.err;
    // Six digits leave the top byte 0, while eight digits hand the leading 01 on to kvoDrawRGB as
    // well.
    const uint32_t value =
        std::string(color).size() == 6 ? 0x3366CCu : 0x013366CCu;
    // The library call paints in place, so a fresh copy for each colour keeps the first fill out
    // of the second expectation.
    Picture expected = input;
    run_to_end(11 * 6, [&](int32_t start) {
      return kvoDrawRGB(expected.pixels.data(), 11, 6, value, start);
    });
    EXPECT_EQ(read_png(path("out.png")).pixels, expected.pixels) << color;
  }
}

TEST_F(UtilityCommandTest, AlphaPrintsTheClass) {
  const struct {
    std::vector<uint32_t> colors;
    const char* printed;
  } cases[] = {
      {{0xFF000000, 0xFFFFFFFF}, "opaque (0)\n"},
      {{0xFF000000, 0x00FFFFFF}, "transparent and opaque pixels only (1)\n"},
      {{0x00000000, 0x80FFFFFF}, "partly transparent pixels (2)\n"},
  };
  for (const auto& c : cases) {
    const Picture input = few_colors_fixture(4, 3, c.colors);
    write_rgba_png(path("in.png"), input);
    const ToolRun run = run_tool({"alpha", path("in.png")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.printed);
    // The literals above fix the wording; this ties the number in brackets to the library's own
    // answer for the same pixels.
    const int32_t found = kvoAlphaCheck(input.pixels.data(), 4, 3);
    EXPECT_NE(run.out.find("(" + std::to_string(found) + ")"),
              std::string::npos);
  }
}

TEST_F(UtilityCommandTest, SearchPrintsTheFirstPixelInRange) {
  Picture input = few_colors_fixture(9, 6, {0xFF202020});
  // Index 2 * 9 + 5 = 23 is column 5 of row 2. Its alpha is 0 but its colour bits are set, so it
  // is found only if they survive the PNG file.
  input.pixels[size_t(2 * 9 + 5)] = 0x00ABCDEF;
  input.pixels[size_t(4 * 9 + 1)] = 0xFFFF0000;
  write_rgba_png(path("in.png"), input);
  const struct {
    const char* range;
    uint32_t low, high;
  } cases[] = {
      {"00000000,00FFFFFF", 0x00000000, 0x00FFFFFF},  // the transparent one
      {"ff0000", 0xFFFF0000, 0xFFFF0000},             // six digits: opaque
      {"FFFFFFFF,FF100000", 0xFF100000, 0xFFFFFFFF},  // either order
      {"#FF000000,#FF101010", 0xFF000000, 0xFF101010},
  };
  for (const auto& c : cases) {
    const ToolRun run =
        run_tool({"search", path("in.png"), "--range", c.range});
    ASSERT_EQ(run.status, 0) << run.err;
    const int32_t found =
        kvoSearchARGB(input.pixels.data(), 9, 6, c.low, c.high);
    // A negative result means no match. Otherwise the low 16 bits are the column and the bits
    // above them the row: 0x00020005 is column 5, row 2.
    const std::string expected =
        found < 0 ? "not found\n"
                  : "column " + std::to_string(found & 0xFFFF) + ", row " +
                        std::to_string(found >> 16) + "\n";
    EXPECT_EQ(run.out, expected) << c.range;
  }
  // Spelled out rather than computed, so that a mistake in the unpacking above cannot hide here.
  EXPECT_EQ(
      run_tool({"search", path("in.png"), "--range", "00000000,00FFFFFF"}).out,
      "column 5, row 2\n");
  // Eight digits keep their alpha of 00, so the opaque red pixel that "ff0000" asks for does not
  // match.
  EXPECT_EQ(run_tool({"search", path("in.png"), "--range", "00FF0000"}).out,
            "not found\n");
}

}  // namespace
}  // namespace kvo::tools_test
