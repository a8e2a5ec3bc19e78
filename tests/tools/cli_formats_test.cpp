// Every format the tool writes reads back to the same pixels, through the
// tool's own reader and through common readers (Pillow, ImageMagick), at
// odd widths and at every indexed depth; and the tool reads the BMP and
// Netpbm files that common programs write.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "images/image_reader.h"
#include "tools/fixture_images.h"
#include "tools/tool_runner.h"

namespace kvo::tools_test {
namespace {

// Python with Pillow and ImageMagick's convert, from Debian's packages.
constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kConvert = "/usr/bin/convert";

bool have_program(const char* path, const std::vector<std::string>& probe) {
  std::vector<std::string> argv{path};
  argv.insert(argv.end(), probe.begin(), probe.end());
  return std::filesystem::exists(path) && run_program(argv).status == 0;
}

// The common readers are part of what CI installs; elsewhere a missing one
// skips the test.
#define REQUIRE_READER(available, name)                                  \
  do {                                                                   \
    if (!(available)) {                                                  \
      if (std::getenv("CI") != nullptr) FAIL() << name << " is missing"; \
      GTEST_SKIP() << name << " is not installed (scripts/deps.sh)";     \
    }                                                                    \
  } while (0)

bool have_pillow() {
  static const bool have = have_program(kPython, {"-c", "import PIL.Image"});
  return have;
}

bool have_imagemagick() {
  static const bool have = have_program(kConvert, {"-version"});
  return have;
}

// The picture as a common reader sees it, as 0xAARRGGBB.
Picture from_rgba(int32_t width, int32_t height, const std::string& rgba) {
  Picture picture{width, height, {}};
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    picture.pixels.push_back(uint32_t(uint8_t(rgba[i + 3])) << 24 |
                             uint32_t(uint8_t(rgba[i])) << 16 |
                             uint32_t(uint8_t(rgba[i + 1])) << 8 |
                             uint8_t(rgba[i + 2]));
  }
  return picture;
}

Picture read_with_pillow(const std::string& path) {
  const ToolRun run = run_program(
      {kPython, "-c",
       "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
       "sys.stdout.write('%d %d\\n' % im.size)\nsys.stdout.flush()\n"
       "sys.stdout.buffer.write(im.convert('RGBA').tobytes())\n",
       path});
  EXPECT_EQ(run.status, 0) << run.err;
  std::istringstream header(run.out);
  int32_t width = 0, height = 0;
  header >> width >> height;
  return from_rgba(width, height, run.out.substr(run.out.find('\n') + 1));
}

Picture read_with_imagemagick(const std::string& path) {
  const ToolRun size =
      run_program({"/usr/bin/identify", "-format", "%w %h", path});
  EXPECT_EQ(size.status, 0) << size.err;
  std::istringstream header(size.out);
  int32_t width = 0, height = 0;
  header >> width >> height;
  const ToolRun run = run_program({kConvert, path, "-depth", "8", "RGBA:-"});
  EXPECT_EQ(run.status, 0) << run.err;
  return from_rgba(width, height, run.out);
}

Picture read_with_tool(const std::string& path) {
  const std::string bytes = read_bytes(path);
  const kvodither::ArgbImage image = kvodither::decode_image(
      std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
      path);
  return {image.width, image.height, image.pixels};
}

// Pictures of every kind the writers tell apart, at odd widths.
struct Kind {
  std::string name;
  Picture picture;
  int png_bits;  // the bit depth of its PNG: 1 to 8 indexed, 0 truecolour
};

std::vector<uint32_t> opaque_colors(size_t count) {
  std::vector<uint32_t> colors;
  for (uint32_t i = 0; i < count; ++i) {
    colors.push_back(0xFF000000u | (i * 2654435761u & 0xFFFFFF));
  }
  return colors;
}

std::vector<Kind> kinds() {
  std::vector<uint32_t> translucent = opaque_colors(5);
  translucent[1] = 0x00123456;  // transparent, colour bits kept
  translucent[3] = 0x80FF8000;
  std::vector<uint32_t> greys;
  for (uint32_t v = 0; v < 256; v += 51)
    greys.push_back(0xFF000000u | v * 0x010101);
  // More than 256 colours: 37 x 9 pixels of ramps and noise.
  Picture many = mixed_fixture(37, 9);
  for (uint32_t& pixel : many.pixels) pixel |= 0xFF000000u;
  return {
      {"TwoColoursOneBit", few_colors_fixture(13, 5, opaque_colors(2)), 1},
      {"FourColoursTwoBits", few_colors_fixture(7, 3, opaque_colors(4)), 2},
      {"SixteenColoursFourBits", few_colors_fixture(19, 9, opaque_colors(16)),
       4},
      {"ManyColoursEightBits", few_colors_fixture(31, 11, opaque_colors(256)),
       8},
      {"TranslucentPalette", few_colors_fixture(9, 4, translucent), 4},
      {"Greys", few_colors_fixture(5, 3, greys), 4},
      {"OnePixel", few_colors_fixture(1, 1, {0xFF102030}), 1},
      {"TransparentOrOpaque",
       few_colors_fixture(11, 3, {0xFF102030, 0x00000000, 0xFFFFFFFF}), 2},
      {"Truecolour", many, 0},
      {"TruecolourWithAlpha", mixed_fixture(37, 9), 0},
  };
}

bool opaque(const Picture& picture) {
  for (uint32_t pixel : picture.pixels) {
    if ((pixel >> 24) != 0xFF) return false;
  }
  return true;
}

bool grey(const Picture& picture) {
  for (uint32_t pixel : picture.pixels) {
    const uint32_t r = pixel >> 16 & 0xFF;
    if (r != (pixel >> 8 & 0xFF) || r != (pixel & 0xFF)) return false;
  }
  return true;
}

// What a format keeps of a picture: PPM and PGM have no alpha; a GIF keeps
// no colour under its transparent index.
Picture kept(const Picture& picture, const std::string& format) {
  Picture out = picture;
  if (format == "ppm" || format == "pgm") {
    for (uint32_t& pixel : out.pixels) pixel |= 0xFF000000u;
  }
  if (format == "gif") {
    for (uint32_t& pixel : out.pixels) {
      if ((pixel >> 24) == 0) pixel = 0;
    }
  }
  return out;
}

// A GIF holds at most 256 colours, each opaque or transparent.
bool gif_holds(const Kind& kind) {
  if (kind.png_bits == 0) return false;
  for (uint32_t pixel : kind.picture.pixels) {
    if ((pixel >> 24) != 0 && (pixel >> 24) != 0xFF) return false;
  }
  return true;
}

struct RoundTrip {
  std::string format;
  Kind kind;
};

std::vector<RoundTrip> round_trips() {
  std::vector<RoundTrip> all;
  for (const Kind& kind : kinds()) {
    for (const char* format :
         {"png", "bmp", "gif", "webp", "ppm", "pgm", "pam"}) {
      if (std::string(format) == "pgm" && !grey(kind.picture)) continue;
      if (std::string(format) == "gif" && !gif_holds(kind)) continue;
      all.push_back({format, kind});
    }
  }
  return all;
}

class RoundTripTest : public ToolTest,
                      public ::testing::WithParamInterface<RoundTrip> {
 protected:
  std::string written() {
    const RoundTrip& c = GetParam();
    write_rgba_png(path("in.png"), c.kind.picture);
    const std::string out = path("out." + c.format);
    const ToolRun run =
        run_tool({"posterize", "--steps", "255", path("in.png"), "-o", out});
    EXPECT_EQ(run.status, 0) << run.err;
    return out;
  }
};

TEST_P(RoundTripTest, TheToolReadsBackTheSamePixels) {
  const RoundTrip& c = GetParam();
  const std::string out = written();
  const Picture back = read_with_tool(out);
  const Picture expected = kept(c.kind.picture, c.format);
  EXPECT_EQ(back.width, expected.width);
  EXPECT_EQ(back.height, expected.height);
  EXPECT_EQ(back.pixels, expected.pixels);
  const std::string bytes = read_bytes(out);
  if (c.format == "png") {
    // The IHDR's bit depth and colour type: palette PNGs of the fewest bits.
    ASSERT_GT(bytes.size(), 26u);
    if (c.kind.png_bits > 0) {
      EXPECT_EQ(int(bytes[24]), c.kind.png_bits);
      EXPECT_EQ(int(bytes[25]), 3);
    } else {
      EXPECT_EQ(int(bytes[24]), 8);
    }
  }
  if (c.format == "bmp") {
    // Opaque pictures of few colours go to the library's indexed writer.
    const int bits = uint8_t(bytes[28]);
    if (c.kind.png_bits > 0 && opaque(c.kind.picture)) {
      EXPECT_EQ(bits, c.kind.png_bits == 1 ? 1 : c.kind.png_bits <= 4 ? 4 : 8);
    } else {
      EXPECT_EQ(bits, opaque(c.kind.picture) ? 24 : 32);
    }
  }
}

TEST_P(RoundTripTest, CommonReadersReadTheSamePixels) {
  REQUIRE_READER(have_pillow(), "Pillow");
  REQUIRE_READER(have_imagemagick(), "ImageMagick");
  const RoundTrip& c = GetParam();
  const std::string out = written();
  const Picture expected = kept(c.kind.picture, c.format);
  // Pillow reads no PAM files.
  if (c.format != "pam") {
    const Picture pillow = read_with_pillow(out);
    EXPECT_EQ(pillow.width, expected.width);
    EXPECT_EQ(pillow.pixels, expected.pixels) << "Pillow";
  }
  const Picture magick = read_with_imagemagick(out);
  EXPECT_EQ(magick.width, expected.width);
  EXPECT_EQ(magick.pixels, expected.pixels) << "ImageMagick";
}

// A GIF of each size of colour table, 1 to 256 colours, read back by the
// tool; at the sizes where the table's bits change, by Pillow and
// ImageMagick too.
TEST_F(ToolTest, GifsOfEveryPaletteSizeReadBack) {
  const bool common = have_pillow() && have_imagemagick();
  for (size_t count = 1; count <= 256; ++count) {
    SCOPED_TRACE(count);
    // Odd widths and enough pixels for every colour.
    const auto width = int32_t(count % 7 + 3);
    const Picture picture = few_colors_fixture(
        width, int32_t(count) / width + 1, opaque_colors(count));
    write_rgba_png(path("in.png"), picture);
    ASSERT_EQ(run_tool({"posterize", "--steps", "255", path("in.png"), "-o",
                        path("out.gif")})
                  .status,
              0);
    // The colour table's bits, in the screen's packed field.
    const std::string bytes = read_bytes(path("out.gif"));
    int bits = 1;
    while ((size_t{1} << bits) < count) ++bits;
    EXPECT_EQ((uint8_t(bytes[10]) & 7) + 1, bits);
    EXPECT_EQ(read_with_tool(path("out.gif")).pixels, picture.pixels);
    const bool boundary =
        (count & (count - 1)) == 0 || ((count - 1) & (count - 2)) == 0;
    if (common && boundary) {
      EXPECT_EQ(read_with_pillow(path("out.gif")).pixels, picture.pixels);
      EXPECT_EQ(read_with_imagemagick(path("out.gif")).pixels, picture.pixels);
    }
  }
}

// Of several frames the first is read, and the tool says so; an animated
// WebP is refused as not supported.
TEST_F(ToolTest, ReadsTheFirstFrameAndSaysThereAreMore) {
  REQUIRE_READER(have_imagemagick(), "ImageMagick");
  ASSERT_EQ(run_program({kConvert, "-delay", "10", "-size", "5x3", "xc:red",
                         "xc:blue", "xc:lime", path("three.gif")})
                .status,
            0);
  const ToolRun run = run_tool({"count", "--list", path("three.gif")});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "#ff0000\n");
  EXPECT_NE(run.err.find("three.gif: 3 frames; only the first is read"),
            std::string::npos)
      << run.err;
  ASSERT_EQ(run_program({kConvert, "-delay", "10", "-size", "5x3", "xc:red",
                         "xc:blue", path("two.webp")})
                .status,
            0);
  const ToolRun webp = run_tool({"count", path("two.webp")});
  EXPECT_EQ(webp.status, 1);
  EXPECT_NE(webp.err.find("two.webp: animated WebP pictures are not supported"),
            std::string::npos)
      << webp.err;
}

// A palette PNG keeps transparency as a transparent entry of its palette:
// the pixels more transparent than opaque take it, the others their colour
// of the palette, opaque. A BMP has no alpha.
TEST_F(ToolTest, PalettePngsKeepTransparency) {
  const Picture picture = few_colors_fixture(
      9, 5, {0xFF0000FF, 0x00FF0000, 0x7F00FF00, 0x80FFFFFF, 0xFF000000});
  write_rgba_png(path("in.png"), picture);
  const ToolRun run = run_tool(
      {"palette", path("in.png"), "--colors", "8", "-o", path("out.png")});
  ASSERT_EQ(run.status, 0) << run.err;
  const Picture out = read_with_tool(path("out.png"));
  ASSERT_EQ(out.pixels.size(), picture.pixels.size());
  for (size_t i = 0; i < out.pixels.size(); ++i) {
    const uint32_t alpha = picture.pixels[i] >> 24;
    if (alpha < 128) {
      EXPECT_EQ(out.pixels[i], 0u) << i;
    } else {
      EXPECT_EQ(out.pixels[i] >> 24, 0xFFu) << i;
    }
  }
  // The transparent entry comes first, so that the tRNS chunk is one byte.
  const std::string bytes = read_bytes(path("out.png"));
  const size_t trns = bytes.find("tRNS");
  ASSERT_NE(trns, std::string::npos);
  EXPECT_EQ(bytes.substr(trns - 4, 4), std::string("\0\0\0\x01", 4));
}

// --resize and --fit come before the method: the palette is found for the
// picture at its new size.
TEST_F(ToolTest, ResizesBeforeTheMethod) {
  write_rgba_png(path("in.png"), mixed_fixture(37, 23));
  const ToolRun run = run_tool({"palette", path("in.png"), "--colors", "4",
                                "--fit", "10x10", "-o", path("out.png")});
  ASSERT_EQ(run.status, 0) << run.err;
  const Picture out = read_png(path("out.png"));
  EXPECT_EQ(out.width, 10);
  EXPECT_EQ(out.height, 6);
  const std::set<uint32_t> colors(out.pixels.begin(), out.pixels.end());
  EXPECT_LE(colors.size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(Formats, RoundTripTest,
                         ::testing::ValuesIn(round_trips()),
                         [](const auto& test) {
                           return test.param.kind.name + "_" +
                                  test.param.format;
                         });

// Files of the kinds common programs write, made by ImageMagick and read by
// the tool as Pillow reads them.
struct Foreign {
  std::string name;
  std::vector<std::string> convert;  // options before the output
  std::string output;                // ImageMagick's coder:file
};

std::vector<Foreign> foreign_files() {
  return {
      {"Bmp3Truecolour", {}, "BMP3:f.bmp"},
      {"Bmp3EightBits", {"-colors", "200", "-type", "palette"}, "BMP3:f.bmp"},
      {"Bmp3FourBits", {"-colors", "16", "-type", "palette"}, "BMP3:f.bmp"},
      {"Bmp3OneBit", {"-monochrome"}, "BMP3:f.bmp"},
      {"Bmp2CoreHeader", {}, "BMP2:f.bmp"},
      {"Bmp5WithAlpha",
       {"-alpha", "on", "-channel", "A", "-fx", "i/w", "+channel"},
       "BMP:f.bmp"},
      {"Bmp16Bits", {"-define", "bmp:subtype=RGB565"}, "BMP:f.bmp"},
      {"RawPpm", {}, "PPM:f.ppm"},
      {"PlainPpm", {"-compress", "none"}, "PPM:f.ppm"},
      {"SixteenBitPpm", {"-depth", "16"}, "PPM:f.ppm"},
      {"PlainPgm", {"-colorspace", "gray", "-compress", "none"}, "PGM:f.pgm"},
      {"RawPbm", {"-monochrome"}, "PBM:f.pbm"},
      {"PlainPbm", {"-monochrome", "-compress", "none"}, "PBM:f.pbm"},
      {"Gif", {}, "GIF:f.gif"},
      {"InterlacedGif", {"-interlace", "GIF"}, "GIF:f.gif"},
      // A frame of 17 x 6 at (3, 2) on a screen of 23 x 9.
      {"GifFrameSmallerThanItsScreen", {"-page", "23x9+3+2"}, "GIF:f.gif"},
      // One reaching beyond a screen of 10 x 4.
      {"GifFrameBeyondItsScreen", {"-page", "10x4+3+2"}, "GIF:f.gif"},
      {"GifWithTransparency",
       {"-alpha", "on", "-channel", "A", "-fx", "i<5?0:1", "+channel"},
       "GIF:f.gif"},
      {"LosslessWebp", {"-define", "webp:lossless=true"}, "WEBP:f.webp"},
      {"LossyWebp", {"-quality", "60"}, "WEBP:f.webp"},
      {"WebpWithAlpha",
       {"-alpha", "on", "-channel", "A", "-fx", "i/w", "+channel", "-define",
        "webp:lossless=true"},
       "WEBP:f.webp"},
      {"Tiff", {}, "TIFF:f.tif"},
      {"TiffLzwTiled",
       {"-compress", "lzw", "-define", "tiff:tile-geometry=16x16"},
       "TIFF:f.tif"},
      {"TiffPalette", {"-colors", "16", "-type", "palette"}, "TIFF:f.tif"},
      {"TiffGrey", {"-colorspace", "gray"}, "TIFF:f.tif"},
      {"TiffBilevelGroup4", {"-monochrome", "-compress", "group4"},
       "TIFF:f.tif"},
      {"TiffBigEndianZip", {"-endian", "MSB", "-compress", "zip"},
       "TIFF:f.tif"},
      {"TiffOnOffAlpha",
       {"-alpha", "on", "-channel", "A", "-fx", "i<5?0:1", "+channel"},
       "TIFF:f.tif"},
  };
}

class ForeignFileTest : public ToolTest,
                        public ::testing::WithParamInterface<Foreign> {};

TEST_P(ForeignFileTest, ReadsAsPillowDoes) {
  REQUIRE_READER(have_imagemagick(), "ImageMagick");
  REQUIRE_READER(have_pillow(), "Pillow");
  const Foreign& c = GetParam();
  write_rgba_png(path("in.png"), few_colors_fixture(17, 6, opaque_colors(40)));
  std::vector<std::string> argv{kConvert, path("in.png")};
  argv.insert(argv.end(), c.convert.begin(), c.convert.end());
  const std::string coder = c.output.substr(0, c.output.find(':') + 1);
  argv.push_back(coder + path(c.output.substr(coder.size())));
  const ToolRun made = run_program(argv);
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string file = path(c.output.substr(coder.size()));
  const Picture tool = read_with_tool(file);
  Picture pillow = read_with_pillow(file);
  if (file.ends_with(".tif")) {
    // libtiff's RGBA interface multiplies colours by alpha: under full
    // transparency none is left.
    for (uint32_t& pixel : pillow.pixels) {
      if ((pixel >> 24) == 0) pixel = 0;
    }
  }
  EXPECT_EQ(tool.width, pillow.width);
  EXPECT_EQ(tool.height, pillow.height);
  EXPECT_GE(tool.width, 17);
  EXPECT_EQ(tool.pixels, pillow.pixels);
}

INSTANTIATE_TEST_SUITE_P(Files, ForeignFileTest,
                         ::testing::ValuesIn(foreign_files()),
                         [](const auto& test) { return test.param.name; });

// BMP layouts ImageMagick does not write, made by hand: top-down rows, and
// a palette shorter than the bits allow.
std::string bmp_file(int32_t width, int32_t height, int bits,
                     const std::vector<uint32_t>& palette,
                     const std::vector<uint8_t>& rows) {
  std::string out(54, '\0');
  const auto put = [&](size_t at, uint32_t value, int size) {
    for (int k = 0; k < size; ++k) out[at + size_t(k)] = char(value >> (8 * k));
  };
  const uint32_t offset = uint32_t(54 + 4 * palette.size());
  out[0] = 'B';
  out[1] = 'M';
  put(2, uint32_t(offset + rows.size()), 4);
  put(10, offset, 4);
  put(14, 40, 4);
  put(18, uint32_t(width), 4);
  put(22, uint32_t(height), 4);
  put(26, 1, 2);
  put(28, uint32_t(bits), 2);
  put(46, uint32_t(palette.size()), 4);
  for (uint32_t color : palette) {
    out += {char(color), char(color >> 8), char(color >> 16), '\0'};
  }
  out.append(rows.begin(), rows.end());
  return out;
}

using HandMadeBmpTest = ToolTest;

TEST_F(HandMadeBmpTest, ReadsTopDownRowsAndShortPalettes) {
  // 3 x 2 at 4 bits, top-down (negative height), a palette of 3 colours:
  // row 0 is indices 0 1 2, row 1 is 2 1 0.
  write_bytes(path("top.bmp"),
              bmp_file(3, -2, 4, {0x112233, 0x445566, 0x778899},
                       {0x01, 0x20, 0, 0, 0x21, 0x00, 0, 0}));
  const Picture top = read_with_tool(path("top.bmp"));
  EXPECT_EQ(top.pixels,
            (std::vector<uint32_t>{0xFF112233, 0xFF445566, 0xFF778899,
                                   0xFF778899, 0xFF445566, 0xFF112233}));
  // The same rows bottom-up.
  write_bytes(path("bottom.bmp"),
              bmp_file(3, 2, 4, {0x112233, 0x445566, 0x778899},
                       {0x21, 0x00, 0, 0, 0x01, 0x20, 0, 0}));
  EXPECT_EQ(read_with_tool(path("bottom.bmp")).pixels, top.pixels);
  // An index beyond the palette is damage, not black.
  write_bytes(path("bad.bmp"),
              bmp_file(3, 1, 4, {0x112233, 0x445566}, {0x01, 0x20, 0, 0}));
  const ToolRun run = run_tool({"alpha", path("bad.bmp")});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("damaged BMP data (index 2 beyond the 2-colour "
                         "palette)"),
            std::string::npos)
      << run.err;
}

using NetpbmTest = ToolTest;

TEST_F(NetpbmTest, ReadsEveryFormWithCommentsAndScalesSamples) {
  const struct {
    const char* name;
    std::string text;
    std::vector<uint32_t> pixels;
  } cases[] = {
      {"plain.pbm",
       "P1\n# a comment\n3 1\n1 0 1\n",
       {0xFF000000, 0xFFFFFFFF, 0xFF000000}},
      {"packed.pbm", "P1 3 1 101", {0xFF000000, 0xFFFFFFFF, 0xFF000000}},
      {"plain.pgm", "P2 2 1 4 0 3", {0xFF000000, 0xFFBFBFBF}},
      {"plain.ppm", "P3 1 1 65535 65535 0 32768", {0xFFFF0080}},
      {"raw.pbm",
       std::string("P4 9 1\n\x80\x80", 9),
       {0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
        0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000}},
      {"wide.pgm", std::string("P5 1 1 1000\n\x01\xF4", 14), {0xFF808080}},
      {"grey-alpha.pam",
       "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 2\nMAXVAL 255\nTUPLTYPE "
       "GRAYSCALE_ALPHA\nENDHDR\n" +
           std::string("\x40\x80"),
       {0x80404040}},
  };
  for (const auto& c : cases) {
    write_bytes(path(c.name), c.text);
    EXPECT_EQ(read_with_tool(path(c.name)).pixels, c.pixels) << c.name;
  }
}

}  // namespace
}  // namespace kvo::tools_test
