// The tool's own parts, apart from the library: the option parsers, the
// palette and matrix files, median cut, the blue-noise texture, the Bayer
// matrices and the progress line.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "cli/command_line.h"
#include "cli/level_options.h"
#include "files/replacement_file.h"
#include "images/argb_image.h"
#include "images/resampling.h"
#include "io/held_signals.h"
#include "io/utf8_to_wide.h"
#include "library_calls/dib_image.h"
#include "library_calls/sliced_run.h"
#include "palettes/palette_files.h"
#include "progress/progress_bar.h"
#include "thresholds/bayer_matrix.h"
#include "thresholds/blue_noise.h"
#include "thresholds/matrix_files.h"
#include "tool_errors.h"

namespace kvodither {
namespace {

// One list as typed on the command line, with either the packed result or the refusal. A null
// `error` marks a row that must be accepted; `expected` is not looked at in the others.
struct LevelCase {
  const char* text;
  bool steps;         // parsed as --steps rather than --levels
  uint32_t expected;  // the levels argument, when accepted
  const char* error;  // a part of the message, when refused
};

// The packed value has one byte per channel, the first number in the highest, and stores steps,
// one less than levels: "4,4,2" becomes 3, 3, 1 and so 0x030301. A single number fills the three
// bytes. That is why levels run from 1 to 256 but steps from 0 to 255.
const LevelCase kLevelCases[] = {
    {"2", false, 0x010101, nullptr},
    {"4,4,2", false, 0x030301, nullptr},
    {"1", false, 0x000000, nullptr},
    {"256", false, 0xFFFFFF, nullptr},
    {"3,2,1", true, 0x030201, nullptr},
    {"0", true, 0x000000, nullptr},
    {"255", true, 0xFFFFFF, nullptr},
    {"0", false, 0, "0 is outside 1 to 256"},
    {"257", false, 0, "257 is outside 1 to 256"},
    {"256", true, 0, "256 is outside 0 to 255"},
    {"4,4", false, 0, "one number for all channels or three"},
    {"4,4,4,4", false, 0, "one number for all channels or three"},
    {"4,x,2", false, 0, "'x' is not a whole number"},
    {"", false, 0, "'' is not a whole number"},
    {"4,,2", false, 0, "'' is not a whole number"},
    {"-3", false, 0, "-3 is outside"},
    {" 4", false, 0, "' 4' is not a whole number"},
    {"4.5", false, 0, "'4.5' is not a whole number"},
};

class LevelListTest : public ::testing::TestWithParam<LevelCase> {};

TEST_P(LevelListTest, ParsesOrRefusesWithTheReason) {
  const LevelCase& c = GetParam();
  // Picks the parser by row, so that the accepting and refusing paths below share one call.
  const auto parse = [&] {
    return c.steps ? parse_step_list(c.text) : parse_level_list(c.text);
  };
  if (c.error == nullptr) {
    EXPECT_EQ(parse(), c.expected);
    return;
  }
  try {
    parse();
    // Reached only when nothing was thrown; it records the failure and returns from the test.
    FAIL() << "accepted '" << c.text << "'";
  } catch (const UsageError& error) {
    EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos)
        << error.what();
    // The message must also say which kind of list was wrong, since both parsers give the same
    // reasons.
    EXPECT_NE(std::string(error.what())
                  .find(c.steps ? "bad step list" : "bad level list"),
              std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Lists, LevelListTest,
                         ::testing::ValuesIn(kLevelCases));

TEST(LevelDescription, CountsValuesNotSteps) {
  // A step of 1 in the three channels means 2 levels, and equal channels shorten to one number.
  // The largest step count is that of the biggest byte, here the middle one.
  EXPECT_EQ(describe_levels(0x010101), "2 levels");
  EXPECT_EQ(describe_levels(0x030301), "4,4,2 levels");
  EXPECT_EQ(largest_step_count(0x030701), 7);
}

TEST(CommandLine, TakesOptionsAnywhereInBothForms) {
  const OptionDefinition options[] = {{"output", 'o', "FILE", ""},
                                      {"levels", 0, "LIST", ""},
                                      {"quiet", 'q', "", ""}};
  // Covers a value after '=', a value as the next argument and a flag without one. After "--" a
  // leading dash no longer makes an option, so "-odd.png" counts as an operand.
  const std::vector<std::string> arguments{
      "in.png", "--levels=4,4,2", "-q", "-o", "out.png", "--", "-odd.png"};
  const ParsedArguments parsed = parse_arguments(arguments, options);
  EXPECT_EQ(parsed.value("levels"), "4,4,2");
  EXPECT_EQ(parsed.value("output"), "out.png");
  EXPECT_TRUE(parsed.has("quiet"));
  EXPECT_EQ(parsed.operands(),
            (std::vector<std::string>{"in.png", "-odd.png"}));

  // Turns a refusal into its message. When nothing is thrown it returns "accepted", so the
  // comparison fails with a readable text.
  const auto refusal = [&](std::vector<std::string> bad) {
    try {
      parse_arguments(bad, options);
    } catch (const UsageError& error) {
      return std::string(error.what());
    }
    return std::string("accepted");
  };
  EXPECT_EQ(refusal({"--frob"}), "unknown option '--frob'");
  EXPECT_EQ(refusal({"-x"}), "unknown option '-x'");
  EXPECT_EQ(refusal({"--levels"}), "option --levels needs a value (LIST)");
  EXPECT_EQ(refusal({"--quiet=yes"}), "option --quiet takes no value");
}

TEST(CommandLine, ParsesNumbersWithinBounds) {
  // The largest 32-bit value must come through whole, and one more must be refused rather than
  // wrap to 0.
  EXPECT_EQ(parse_number("4294967295", 0, UINT32_MAX, "seed"), 4294967295);
  EXPECT_THROW(parse_number("4294967296", 0, UINT32_MAX, "seed"), UsageError);
  EXPECT_THROW(parse_number("12abc", 0, 100, "factor"), UsageError);
  EXPECT_THROW(parse_number("", 0, 100, "factor"), UsageError);
}

// Sizes as --resize and --fit take them, and the size each makes of a
// picture of 400 x 300.
struct SizeCase {
  const char* text;
  bool fit;
  int64_t width;  // 0: refused
  int64_t height;
};

// With `fit` the smaller of the two scales counts: 800x480 allows 2 and 1.6, so 1.6 gives 640 x
// 480. In 1x1000 the scale is 1/400, which would make the height 0.75. Without `fit` a size with
// both sides is taken as it stands, even if it distorts the picture.
const SizeCase kSizeCases[] = {
    {"800x480", false, 800, 480},  // exactly as asked
    {"800x480", true, 640, 480},   // the height meets its bound first
    {"800x900", true, 800, 600},   // the width does
    {"200x", false, 200, 150},     // the height from the proportions
    {"x30", true, 40, 30},
    {"1X1", false, 1, 1},
    {"1x1000", true, 1, 1},        // a side never goes below 1
    {"x", false, 0, 0},
    {"800", false, 0, 0},
    {"0x5", false, 0, 0},
    {"-4x5", false, 0, 0},
    {"4x5x6", false, 0, 0},
    {"99999999999x5", false, 0, 0},
};

TEST(Resizing, SizesAsAskedOrWithinABox) {
  for (const SizeCase& c : kSizeCases) {
    SCOPED_TRACE(c.text);
    const auto request = parse_size(c.text);
    // A row with width 0 must be refused by the parser already. The check also guards the
    // dereference below, as refused rows go no further.
    ASSERT_EQ(request.has_value(), c.width != 0);
    if (!request) continue;
    const Size size = resized_size(*request, c.fit, 400, 300);
    EXPECT_EQ(size.width, c.width);
    EXPECT_EQ(size.height, c.height);
  }
}

// Shrinking works in linear light: lines of black and white a pixel wide
// become the grey they look from afar, sRGB 188, not the 128 of their
// averaged values. Enlarging a flat picture keeps it flat, alpha included.
TEST(Resizing, ShrinksInLinearLightAndKeepsFlatColours) {
  ArgbImage lines = blank_image(64, 64);
  for (int32_t y = 0; y < 64; ++y) {
    for (int32_t x = 0; x < 64; ++x) {
      lines.pixels[size_t(y * 64 + x)] = y % 2 == 0 ? 0xFF000000u : 0xFFFFFFFFu;
    }
  }
  const ArgbImage small = resample(lines, 16, 16);
  // Each target pixel stands for four source rows, two black and two white, so half the light,
  // which sRGB encodes as 188 = 0xBC. The pixel looked at lies well inside the picture, away from
  // edge effects.
  EXPECT_EQ(small.pixels[size_t(8 * 16 + 8)], 0xFFBCBCBCu);
  ArgbImage flat = blank_image(5, 3);
  // Half transparent on purpose: rounding in colour or alpha during the enlargement would show up
  // as a pixel that differs from this value.
  std::fill(flat.pixels.begin(), flat.pixels.end(), 0x80336699u);
  const ArgbImage large = resample(flat, 13, 7);
  EXPECT_EQ(large.width, 13);
  EXPECT_TRUE(std::all_of(large.pixels.begin(), large.pixels.end(),
                          [](uint32_t pixel) { return pixel == 0x80336699u; }));
}

TEST(PixelLimit, RefusesBeyondItAndSaysHowToLiftIt) {
  // The limit itself is allowed: 10000 x 5000 is exactly 50000000.
  EXPECT_TRUE(fits_pixel_limit(10000, 5000));
  EXPECT_FALSE(fits_pixel_limit(10000, 5001));
  // The suggested option value is the picture's own pixel count, 10000 * 5001, so following the
  // advice is just enough.
  EXPECT_EQ(too_large_reason(10000, 5001),
            "too large: 10000 x 5001 pixels, more than the limit of 50000000 "
            "(--max-pixels 50010000 lifts it)");
  // 4900000000 pixels exceed what a signed 32-bit count can hold, so no option is offered. The
  // product has to be formed in 64 bits to notice.
  EXPECT_EQ(too_large_reason(70000, 70000),
            "too large: 70000 x 70000 pixels, more than the library's "
            "2147483647");
}

TEST(PaletteFiles, ReadGimpPalettes) {
  // Mixes both line endings, header fields, a comment, a blank line, and names after a tab and
  // after a space; only the two colour rows may count.
  const std::string text =
      "GIMP Palette\r\nName: Test\nColumns: 4\n# a comment\n"
      "  0   0   0\tBlack\n255 128 7 Orange-ish\n\n";
  EXPECT_EQ(parse_gimp_palette(text, "t.gpl"),
            (std::vector<uint32_t>{0x000000, 0xFF8007}));
  try {
    parse_gimp_palette("GIMP Palette\n1 2 3\n1 2 300\n", "t.gpl");
    FAIL();
  } catch (const Failure& error) {
    EXPECT_STREQ(error.what(),
                 "t.gpl: line 3: expected red, green and blue from 0 to 255");
  }
}

TEST(PaletteFiles, ReadHexListsWithComments) {
  // '#' has two uses: directly before hex digits it belongs to a colour, before a blank it starts
  // a comment. Colours may be separated by commas, blanks or line ends.
  const std::string text =
      "# my palette\n#ff0000, 00FF00 0x0000ff\n; the last one\n123456 # "
      "grey-blue\n";
  EXPECT_EQ(parse_hex_palette(text, "p.txt"),
            (std::vector<uint32_t>{0xFF0000, 0x00FF00, 0x0000FF, 0x123456}));
  const auto refusal = [](const std::string& bad) {
    try {
      parse_hex_palette(bad, "p.txt");
    } catch (const Failure& error) {
      return std::string(error.what());
    }
    return std::string("accepted");
  };
  EXPECT_EQ(refusal("ff0000\nred\n"), "p.txt: line 2: 'red' is not a colour");
  EXPECT_EQ(refusal("# nothing\n"), "p.txt: holds no colours");
  EXPECT_EQ(refusal("80ff0000\n"),
            "p.txt: line 1: '80ff0000' has an alpha byte; a palette has none");
  // One colour more than a palette may have, built line by line with the tool's own formatter.
  std::string many;
  for (uint32_t i = 0; i < 257; ++i) many += format_hex_palette({i});
  EXPECT_EQ(refusal(many), "p.txt: holds more than 256 colours");
}

TEST(PaletteFiles, HexListsReadBack) {
  // Black and white are included because leading zeros or a full value would be the first to
  // suffer in a faulty round trip.
  const std::vector<uint32_t> colors{0x000000, 0xABCDEF, 0xFFFFFF};
  EXPECT_EQ(parse_hex_palette(format_hex_palette(colors), "p"), colors);
}

TEST(MatrixFiles, ReadRowsOfWholeNumbers) {
  // Commas and blanks both separate values, and blank or comment lines add no row. The first row
  // sets the width, and the values are stored row after row.
  const ThresholdMatrix matrix =
      parse_matrix("# 2 x 3\n0, 4 -2\n\n 3 1 5  # last row\r\n", "m.txt");
  EXPECT_EQ(matrix.width, 3);
  EXPECT_EQ(matrix.height, 2);
  EXPECT_EQ(matrix.values, (std::vector<int32_t>{0, 4, -2, 3, 1, 5}));
  const auto refusal = [](const std::string& bad) {
    try {
      parse_matrix(bad, "m.txt");
    } catch (const Failure& error) {
      return std::string(error.what());
    }
    return std::string("accepted");
  };
  // A short row is refused instead of being filled up, and the message names the line in the file,
  // not the row of the matrix.
  EXPECT_EQ(refusal("1 2\n3\n"),
            "m.txt: line 2: 1 values where the first row has 2");
  EXPECT_EQ(refusal("1 2\n3 x\n"), "m.txt: line 2: expected whole numbers");
  EXPECT_EQ(refusal("1 2.5\n"), "m.txt: line 1: expected whole numbers");
  EXPECT_EQ(refusal("\n# none\n"), "m.txt: holds no matrix values");
}

TEST(BayerMatrix, HoldsEachRankOnceInTheClassicOrder) {
  EXPECT_EQ(bayer_matrix(2).values, (std::vector<int32_t>{0, 2, 3, 1}));
  // Follows from the 2 x 2 matrix: each quadrant holds its values times 4 plus the quadrant's own
  // rank. The top left one is 0, 8, 12, 4, and the top right one adds 2 to these.
  EXPECT_EQ(bayer_matrix(4).values,
            (std::vector<int32_t>{0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7,
                                  13, 5}));
  // The larger sides are checked only for being complete: sorted, the values must read 0, 1, 2 and
  // so on, with none missing or doubled.
  for (int side : {8, 16}) {
    std::vector<int32_t> values = bayer_matrix(side).values;
    std::sort(values.begin(), values.end());
    for (int32_t i = 0; i < side * side; ++i) ASSERT_EQ(values[size_t(i)], i);
  }
  // A side that is not offered gives an empty result, not an exception.
  EXPECT_FALSE(named_bayer_matrix("bayer3"));
  EXPECT_EQ(named_bayer_matrix("bayer16")->cells(), 256);
}

TEST(BlueNoise, RanksArePermutationAndSparseDotsKeepApart) {
  const int32_t side = 32;
  // Gives one rank per cell, so side 32 yields the numbers 0 to 1023. Thresholding at n would set
  // the n cells of lowest rank.
  const std::vector<int32_t> ranks = void_and_cluster_ranks(side);
  std::vector<int32_t> sorted = ranks;
  std::sort(sorted.begin(), sorted.end());
  for (int32_t i = 0; i < side * side; ++i) ASSERT_EQ(sorted[size_t(i)], i);
  // The first sixteenth of the ranks is a dot every four cells or so; a
  // blue-noise pattern puts no two of them side by side, even across the
  // wrap, where white noise would put dozens.
  const int32_t sparse = side * side / 16;
  for (int32_t cell = 0; cell < side * side; ++cell) {
    if (ranks[size_t(cell)] >= sparse) continue;
    const int32_t x = cell % side, y = cell / side;
    for (int32_t dy = -1; dy <= 1; ++dy) {
      for (int32_t dx = -1; dx <= 1; ++dx) {
        if (dx == 0 && dy == 0) continue;
        // Adding `side` before the remainder keeps it from going negative: x = 0 with dx = -1
        // becomes 31, the cell on the opposite edge.
        const int32_t other =
            (y + dy + side) % side * side + (x + dx + side) % side;
        EXPECT_GE(ranks[size_t(other)], sparse)
            << "dots at " << cell << " and " << other;
      }
    }
  }
}

TEST(BlueNoise, BuiltinTextureIsGreyWithEveryValueSixteenTimes) {
  const ArgbImage texture = builtin_blue_noise();
  ASSERT_EQ(texture.width, 64);
  ASSERT_EQ(texture.height, 64);
  int counts[256] = {};
  for (uint32_t texel : texture.pixels) {
    const uint32_t v = texel & 0xFF;
    // Checks that the pixel is opaque and that its three channels agree, so the low byte alone can
    // be counted.
    EXPECT_EQ(texel, 0xFF000000u | v << 16 | v << 8 | v);
    ++counts[v];
  }
  // 64 x 64 = 4096 texels over 256 values make 16 each, so thresholds taken from the texture are
  // spread evenly.
  for (int count : counts) EXPECT_EQ(count, 16);
  // A second call must give the same texture, or dithered output would change between runs.
  EXPECT_EQ(builtin_blue_noise().pixels, texture.pixels);
}

// The time left is scaled from the time used: 3 seconds for a quarter leave three quarters, so 9
// seconds. At width 72 the text is 71 long with 24 cells in the bar, 6 of them filled. Partly
// reached cells stay empty: half of 15 cells fills 7. At width 20 only percent and elapsed time
// remain.
TEST(ProgressLine, ShowsBarPercentElapsedAndEstimateWithinTheWidth) {
  // 72 columns: the bar takes what the label and the figures leave, and
  // the last column stays free.
  EXPECT_EQ(format_progress("diffuse", 0.25, 3, 72),
            "diffuse [######                  ]   25%  0:03 elapsed, about "
            "0:09 left");
  EXPECT_EQ(format_progress("diffuse", 1.0, 3725, 50),
            "diffuse [################]  100%  1:02:05 elapsed");
  // Narrower: the estimate goes first, then the label shortens.
  EXPECT_EQ(format_progress("diffuse", 0.5, 1, 46),
            "diffuse [#######        ]   50%  0:01 elapsed");
  EXPECT_EQ(format_progress("a long label indeed", 0.5, 1, 40),
            "a long [#####     ]   50%  0:01 elapsed");
  EXPECT_EQ(format_progress("diffuse", 0.5, 1, 20), " 50%  0:01 elapsed");
}

// A clock the test moves by hand.
double g_now = 0;
// Handed to the bar in place of a real clock, so g_now has to be moved before a call that is meant
// to draw.
double scripted_now() { return g_now; }

TEST(ProgressBar, OneBarOverTheStagesDrawnAtMostTenTimesASecond) {
  ::testing::internal::CaptureStderr();
  {
    // Times in eighths and sixteenths of a second, which doubles hold
    // exactly.
    g_now = 100;
    ProgressBar bar(true, scripted_now);
    // The weights add up to 4, so the first stage ends at 0.25 and the second, worth half of the
    // whole, at 0.75. The third is never started, which leaves the bar at 0.75.
    bar.begin("in.png", {1, 2, 1});
    bar.stage(0, "reading");
    g_now = 100.0625;
    bar.advance(0.5);  // within the first tenth of a second: not drawn
    g_now = 100.125;
    bar.advance(1.0);  // drawn: a quarter of the whole
    EXPECT_DOUBLE_EQ(bar.overall(), 0.25);
    g_now = 100.1875;
    bar.stage(1, "diffuse");  // too soon after the last drawing
    std::vector<int32_t> starts;
    run_sliced(30, bar, [&](int32_t start) {
      starts.push_back(start);
      // Each slice takes an eighth of a second, longer than the tenth that must pass between
      // drawings, so each of the three slices is drawn.
      g_now += 0.125;
      return start + 10;
    });
    EXPECT_EQ(starts, (std::vector<int32_t>{0, 10, 20}));
    EXPECT_DOUBLE_EQ(bar.overall(), 0.75);
    bar.finish();
  }
  const std::string drawn = ::testing::internal::GetCapturedStderr();
  std::vector<std::string> lines;
  // Each drawing starts with a carriage return, so the output is cut there. For the last piece no
  // further return is found: the rest of the text is taken and the loop ends.
  for (size_t at = drawn.find('\r'); at != std::string::npos;) {
    const size_t next = drawn.find('\r', at + 1);
    lines.push_back(drawn.substr(
        at + 1, next == std::string::npos ? std::string::npos : next - at - 1));
    at = next;
  }
  ASSERT_EQ(lines.size(), 5u) << drawn;
  EXPECT_TRUE(lines[0].starts_with("in.png: reading [")) << lines[0];
  EXPECT_NE(lines[0].find(" 25%"), std::string::npos) << lines[0];
  // After the first slice (0.25 + 0.5 / 3), the second and the third.
  EXPECT_TRUE(lines[1].starts_with("in.png: diffuse [")) << lines[1];
  // The progress is 41.67 percent and is shown as 41, so the figure is rounded down. The next
  // slice reaches 58.33.
  EXPECT_NE(lines[1].find(" 41%"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find(" 58%"), std::string::npos) << lines[2];
  EXPECT_NE(lines[3].find(" 75%"), std::string::npos) << lines[3];
  // The escape sequence clears the line from the cursor on, and the carriage return before it has
  // put the cursor at the start.
  EXPECT_EQ(lines[4], "\033[K") << "erased at the end";

  ::testing::internal::CaptureStderr();
  {
    // The clock stands still here, so no drawing falls due, and finishing must not send the erase
    // sequence for a line that was never drawn.
    ProgressBar quick(true, scripted_now);
    quick.begin("in.png", {1});
    run_sliced(30, quick, [](int32_t) { return 30; });
    ProgressBar silent(false, scripted_now);
    silent.begin("in.png", {1});
    run_sliced(30, silent, [](int32_t start) {
      // A full second per slice would be enough for an enabled bar to draw, so the silence comes
      // from the switch alone.
      g_now += 1;
      return start + 10;
    });
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "")
      << "a quick run and a disabled bar draw nothing";
}

TEST(ProgressBar, ARefusedSliceIsAFailure) {
  // A result of 0 makes no headway; repeating the call from there would never reach the total, so
  // it has to surface as an exception.
  EXPECT_THROW(run_sliced(30, ProgressBar::silent(), [](int32_t) { return 0; }),
               Failure);
}

TEST(WidePath, DecodesUtf8AndRefusesMalformedBytes) {
  // C3 A4 carries the bits of U+00E4. Comparing with wide literals lets the platform decide how a
  // character is stored.
  EXPECT_EQ(utf8_to_wide("out/bild-\xC3\xA4.bmp"),
            std::wstring(L"out/bild-\u00e4.bmp"));
  // Beyond U+FFFF: the literal becomes a surrogate pair where wchar_t has 16 bits and a single
  // unit where it has 32.
  EXPECT_EQ(utf8_to_wide("\xF0\x9F\x8E\xA8"), std::wstring(L"\U0001F3A8"));
  EXPECT_FALSE(utf8_to_wide("\xC3"));          // cut short
  EXPECT_FALSE(utf8_to_wide("\xC0\xAF"));      // overlong '/'
  EXPECT_FALSE(utf8_to_wide("\xED\xA0\x80"));  // a surrogate
  EXPECT_FALSE(utf8_to_wide("\xFF"));
}

TEST(FlattenOverWhite, BlendsByAlphaAndWhitensTransparency) {
  // The result has no alpha byte. At alpha 0 the hidden colour must not show through, so the
  // second case is plain white.
  EXPECT_EQ(flatten_over_white(0xFF123456), 0x123456u);
  EXPECT_EQ(flatten_over_white(0x00123456), 0xFFFFFFu);
  // 0 over white at alpha 128: (0 * 128 + 255 * 127 + 127) / 255 = 127.
  EXPECT_EQ(flatten_over_white(0x80000000), 0x7F7F7Fu);
}

// A signal that comes while a replacement's temporary file exists is taken
// only once the file is renamed or removed: raised in the middle of the
// write, it ends the process after the commit, with the target complete and
// nothing beside it.
TEST(HeldSignalsDeathTest, ASignalMidReplacementWaitsForItsEnd) {
  namespace fs = std::filesystem;
  // The process id in the name keeps test runs at the same time out of each other's folder.
  const fs::path folder =
      fs::temp_directory_path() / ("kvo-held-" + std::to_string(getpid()));
  fs::create_directories(folder);
  const std::string target = (folder / "out").string();
  // The statement runs in a child process, so the signal ends only the child and the parent can
  // inspect what it left behind. `held` is declared before `file`, so it outlives it and the
  // signal stays held until the replacement is done.
  EXPECT_EXIT(
      {
        HeldSignals held;
        kvo::ReplacementFile file(*kvo::NativePath::concatenate({target}),
                                  kvo::standard_file_output());
        static_cast<void>(file.write("first half ", 11));
        raise(SIGTERM);
        static_cast<void>(file.write("second half", 11));
        static_cast<void>(file.commit());
      },
      ::testing::KilledBySignal(SIGTERM), "");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // A temporary file left behind would appear here as a second name.
  EXPECT_EQ(names, std::vector<std::string>{"out"});
  // Two writes of 11 bytes each: the full size shows that the write after the signal was still
  // carried out.
  EXPECT_EQ(fs::file_size(target), 22u);
  fs::remove_all(folder);
}

// Holding installs no handler: a signal ignored before stays ignored.
TEST(HeldSignalsDeathTest, AnIgnoredSignalStaysIgnored) {
  // The signal is raised once while held and once after the release. Exit code 3 is reached only
  // if neither ends the process, so a release that put back the default action would fail here.
  EXPECT_EXIT(
      {
        signal(SIGINT, SIG_IGN);
        {
          HeldSignals held;
          raise(SIGINT);
        }
        raise(SIGINT);
        std::exit(3);
      },
      ::testing::ExitedWithCode(3), "");
}

}  // namespace
}  // namespace kvodither
