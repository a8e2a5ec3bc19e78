// The tool's palettes and kernels by name: the built-in palettes are the
// files under palettes/, compiled in; the greys of --grey and the grey
// picture of --grey and --mono; the kernels' names, aliases and numbers.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "cli/diffusion_options.h"
#include "kvoDither.h"
#include "library_calls/named_kernels.h"
#include "palettes/builtin_palettes.h"
#include "palettes/grey_conversion.h"
#include "palettes/palette_files.h"
#include "tool_errors.h"

namespace kvodither {
namespace {

// Checks both directions: each built-in palette must equal the file of its name, and the two sets
// of names must match. A .gpl file added without being compiled in fails at the last line.
TEST(BuiltinPalettes, AreThePaletteFilesOfTheRepository) {
  std::set<std::string> files;
  for (const auto& entry :
       std::filesystem::directory_iterator(KVO_PALETTE_FOLDER)) {
    if (entry.path().extension() == ".gpl") {
      files.insert(entry.path().stem().string());
    }
  }
  std::set<std::string> names;
  for (const BuiltinPalette& palette : builtin_palettes()) {
    names.insert(std::string(palette.name));
    const std::string file =
        std::string(KVO_PALETTE_FOLDER) + "/" + std::string(palette.name) + ".gpl";
    EXPECT_EQ(palette.colors, read_palette_file(file)) << palette.name;
    EXPECT_FALSE(palette.title.empty()) << palette.name;
    EXPECT_FALSE(palette.source.empty()) << palette.name;
  }
  EXPECT_EQ(names, files);
}

TEST(BuiltinPalettes, AreFoundInAnyCaseAndGrey2IsBlackAndWhite) {
  // Case is ignored but the whole name has to match, so a file name with its extension finds
  // nothing, and an unknown name gives a null pointer.
  const BuiltinPalette* ega = builtin_palette("EGA");
  ASSERT_NE(ega, nullptr);
  ASSERT_EQ(ega->colors.size(), 16u);
  EXPECT_EQ(ega->colors[6], 0xAA5500u);  // brown, not dark yellow
  EXPECT_EQ(ega->title, "EGA, default 16 colours");
  ASSERT_NE(builtin_palette("Grey2"), nullptr);
  EXPECT_EQ(builtin_palette("grey2")->colors,
            (std::vector<uint32_t>{0x000000, 0xFFFFFF}));
  EXPECT_EQ(builtin_palette("grey3"), nullptr);
  EXPECT_EQ(builtin_palette("ega.gpl"), nullptr);
}

TEST(BuiltinPalettes, ListNamesCountsTitlesAndSources) {
  const std::string list = builtin_palette_list();
  // Pins the column layout as well as the words: the name is padded so that the counts line up.
  EXPECT_NE(list.find("web216          216 colours Web-safe 216 colours\n"),
            std::string::npos)
      << list;
  EXPECT_NE(list.find("source: the ideal inks of three-colour"),
            std::string::npos);
}

// The levels are spread evenly from 0 to 255: four of them lie 85 apart and sixteen lie 17 apart.
// The ramps must also agree with the built-in grey palettes of the same size.
TEST(GreyRamp, TakesTheLevelsOfTheLevelGrid) {
  EXPECT_EQ(grey_ramp(2), (std::vector<uint32_t>{0x000000, 0xFFFFFF}));
  // 127.5 rounds up, as the library's level table has it.
  EXPECT_EQ(grey_ramp(3), (std::vector<uint32_t>{0x000000, 0x808080, 0xFFFFFF}));
  EXPECT_EQ(grey_ramp(4), builtin_palette("grey4")->colors);
  EXPECT_EQ(grey_ramp(16), builtin_palette("grey16")->colors);
  const std::vector<uint32_t> all = grey_ramp(256);
  // The factor copies the value into the three channels: 0x7F becomes 0x7F7F7F.
  for (uint32_t i = 0; i < 256; ++i) EXPECT_EQ(all[i], i * 0x010101u);
}

TEST(GreyConversion, TakesRec601LumaKeepingAlphaAndTransparentPixels) {
  // One pixel per rule: the pure primaries show the three weights, the green one also that alpha
  // 0x80 stays. The pixel with alpha 0 keeps its colour bits, and a grey stays as it is because
  // the weights add up to 1.
  ArgbImage image{5, 1,
                  {0xFFFF0000, 0x8000FF00, 0xFF0000FF, 0x00123456,
                   0xFF808080}};
  convert_to_grey(image);
  // 0.299 x 255 = 76.2, 0.587 x 255 = 149.7, 0.114 x 255 = 29.1.
  EXPECT_EQ(image.pixels,
            (std::vector<uint32_t>{0xFF4C4C4C, 0x80969696, 0xFF1D1D1D,
                                   0x00123456, 0xFF808080}));
}

// Several rows may share an id, since a kernel can be reached by its full name and by aliases.
struct KernelName {
  const char* given;
  int32_t id;
};

TEST(NamedKernels, FindEveryNameAndAliasInAnyCase) {
  const KernelName names[] = {
      {"floyd-steinberg", KVO_KERNEL_FLOYD_STEINBERG},
      {"FS", KVO_KERNEL_FLOYD_STEINBERG},
      {"burkes", KVO_KERNEL_BURKES},
      {"Sierra-Two-Row", KVO_KERNEL_SIERRA_TWO_ROW},
      {"sierra2", KVO_KERNEL_SIERRA_TWO_ROW},
      {"atkinson", KVO_KERNEL_ATKINSON},
      {"jarvis-judice-ninke", KVO_KERNEL_JARVIS_JUDICE_NINKE},
      {"JJN", KVO_KERNEL_JARVIS_JUDICE_NINKE},
      {"stucki", KVO_KERNEL_STUCKI},
      {"sierra-three-row", KVO_KERNEL_SIERRA_THREE_ROW},
      {"sierra3", KVO_KERNEL_SIERRA_THREE_ROW},
      {"sierra", KVO_KERNEL_SIERRA_THREE_ROW},
      {"sierra-lite", KVO_KERNEL_SIERRA_LITE},
      {"sierra-2-4a", KVO_KERNEL_SIERRA_LITE},
      {"false-floyd-steinberg", KVO_KERNEL_FALSE_FLOYD_STEINBERG},
      {"False-FS", KVO_KERNEL_FALSE_FLOYD_STEINBERG},
  };
  for (const KernelName& name : names) {
    const NamedKernel* kernel = kernel_by_name(name.given);
    ASSERT_NE(kernel, nullptr) << name.given;
    EXPECT_EQ(kernel->id, name.id) << name.given;
  }
  // Near misses: the start of a longer name, an empty name, and a trailing blank, which is not
  // trimmed.
  for (const char* unknown : {"jarvis", "floyd", "", "fs "}) {
    EXPECT_EQ(kernel_by_name(unknown), nullptr) << unknown;
  }
  // The table above covers nine different ids, so a kernel added to the list fails here until this
  // count is raised.
  EXPECT_EQ(named_kernels().size(), 9u);
}

TEST(Strength, IsAFractionInTheLibrarys256ths) {
  // The fraction is multiplied by 256 and rounded to the nearest whole number: 0.75 gives 192, and
  // 0.001 gives 0.256, so 0.
  EXPECT_EQ(parse_strength("1"), 256);
  EXPECT_EQ(parse_strength("0"), 0);
  EXPECT_EQ(parse_strength("0.5"), 128);
  EXPECT_EQ(parse_strength(".75"), 192);
  EXPECT_EQ(parse_strength("0.001"), 0);
  EXPECT_EQ(parse_strength("0.002"), 1);  // 0.512 rounds up
  // Values outside 0 to 1 are refused rather than clamped, and so are trailing letters and
  // exponent notation.
  for (const char* bad : {"1.01", "-0.1", "half", "", "0.5x", "1e0"}) {
    EXPECT_THROW(parse_strength(bad), UsageError) << bad;
  }
}

}  // namespace
}  // namespace kvodither
