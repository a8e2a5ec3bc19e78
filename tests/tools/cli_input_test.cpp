// Every PNG layout and a JPEG come in as the pixels they store: the tool
// run with 255 steps per channel (which changes no pixel) writes them back
// as they were decoded.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/fixture_images.h"
#include "tools/tool_runner.h"

namespace kvo::tools_test {
namespace {

// Packs an ARGB pixel with the alpha in the top byte and v in all three colour channels, so
// grey(128, 20) is 0x80141414. Nothing is masked: both arguments must be at most 255, or they
// spill into the neighbouring channel.
uint32_t grey(uint32_t alpha, uint32_t v) {
  return alpha << 24 | v << 16 | v << 8 | v;
}

// 16-bit samples rounded to the nearest 8-bit value; no sample lies halfway.
uint32_t to_8(uint32_t v16) { return (v16 * 255 + 32767) / 65535; }

// PNG stores a 16-bit sample with its high byte first, so 385 (0x0181) becomes the bytes 01 81.
// Only the low 16 bits of each entry survive the casts.
std::vector<uint8_t> big_endian(const std::vector<uint32_t>& samples) {
  std::vector<uint8_t> bytes;
  for (uint32_t s : samples)
    bytes.insert(bytes.end(), {uint8_t(s >> 8), uint8_t(s)});
  return bytes;
}

// One PNG to write and the pixels it must decode to. The samples are the packed row bytes as the
// format stores them, the palette is RGB triples, and the transparency is the body of a tRNS
// chunk; an empty vector means the picture has none.
struct Layout {
  std::string name;
  int32_t width, height;
  int color_type, bit_depth;
  std::vector<uint8_t> samples, palette, transparency;
  bool interlaced;
  std::vector<uint32_t> pixels;  // what the samples mean as ARGB
};

std::vector<Layout> layouts() {
  std::vector<Layout> all;
  all.push_back({"Grey8",
                 3,
                 2,
                 PNG_COLOR_TYPE_GRAY,
                 8,
                 {0, 1, 127, 128, 254, 255},
                 {},
                 {},
                 false,
                 {grey(255, 0), grey(255, 1), grey(255, 127), grey(255, 128),
                  grey(255, 254), grey(255, 255)}});
  // One bit per pixel, a row of 10 pixels in two bytes: 1011001110.
  all.push_back({"Grey1",
                 10,
                 1,
                 PNG_COLOR_TYPE_GRAY,
                 1,
                 {0b10110011, 0b10000000},
                 {},
                 {},
                 false,
                 {grey(255, 255), grey(255, 0), grey(255, 255), grey(255, 255),
                  grey(255, 0), grey(255, 0), grey(255, 255), grey(255, 255),
                  grey(255, 255), grey(255, 0)}});
  // A 4-bit grey v widens to v * 17, so 1, 15 and 8 become 0x11, 0xFF and 0x88. With three pixels
  // in two bytes, the low half of 0x80 is row padding and must not turn up as a fourth pixel.
  all.push_back({"Grey4",
                 3,
                 1,
                 PNG_COLOR_TYPE_GRAY,
                 4,
                 {0x1F, 0x80},
                 {},
                 {},
                 false,
                 {grey(255, 0x11), grey(255, 0xFF), grey(255, 0x88)}});
  // Samples alternate grey and alpha. The first pixel has alpha 0 and still has to keep its grey
  // of 10.
  all.push_back({"GreyAlpha8",
                 2,
                 2,
                 PNG_COLOR_TYPE_GRAY_ALPHA,
                 8,
                 {10, 0, 20, 128, 30, 255, 40, 1},
                 {},
                 {},
                 false,
                 {grey(0, 10), grey(128, 20), grey(255, 30), grey(1, 40)}});
  {
    // A tRNS grey value makes that grey transparent, keeping its colour.
    const std::vector<uint32_t> v{0, 129, 385, 32767, 65535, 129};
    std::vector<uint32_t> pixels;
    // The tRNS bytes 00 81 name the 16-bit value 129. Both 129 and 385 round to 1 in 8 bits, yet
    // only 129 may turn transparent, so the match has to be made on the full 16 bits before the
    // samples are reduced.
    for (uint32_t s : v) pixels.push_back(grey(s == 129 ? 0 : 255, to_8(s)));
    all.push_back({"Grey16WithTrns",
                   3,
                   2,
                   PNG_COLOR_TYPE_GRAY,
                   16,
                   big_endian(v),
                   {},
                   {0x00, 0x81},
                   false,
                   pixels});
  }
  // The tRNS list is shorter than the palette: entries 0 and 1 get alpha 0 and 100 (0x64), and
  // entry 2, which has no alpha listed, is opaque.
  all.push_back({"PaletteWithTrns",
                 2,
                 2,
                 PNG_COLOR_TYPE_PALETTE,
                 8,
                 {0, 1, 2, 1},
                 {255, 0, 0, 0, 255, 0, 0, 0, 255},
                 {0, 100},
                 false,
                 {0x00FF0000, 0x6400FF00, 0xFF0000FF, 0x6400FF00}});
  // Four indices share one byte, the leftmost pixel in the highest bits: 00 01 10 11 picks entries
  // 0, 1, 2 and 3 in turn.
  all.push_back({"Palette2Bit",
                 4,
                 1,
                 PNG_COLOR_TYPE_PALETTE,
                 2,
                 {0b00011011},
                 {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
                 {},
                 false,
                 {0xFF010203, 0xFF040506, 0xFF070809, 0xFF0A0B0C}});
  {
    std::vector<uint8_t> samples;
    std::vector<uint32_t> pixels;
    // Samples and expected pixels are filled together in plain row order. With 9 by 7 pixels,
    // neither side is a multiple of the 8 by 8 block that PNG interlacing works in, so some passes
    // have cut-off rows and columns.
    for (uint32_t i = 0; i < 9 * 7; ++i) {
      // The last i is 62, so r ends at 248 and g at 193, and b is reduced modulo 256: every
      // channel fits its byte. As r differs for each pixel, one put in the wrong place cannot go
      // unnoticed.
      const uint32_t r = i * 4, g = 255 - i, b = i * 37 % 256;
      samples.insert(samples.end(), {uint8_t(r), uint8_t(g), uint8_t(b)});
      pixels.push_back(0xFF000000u | r << 16 | g << 8 | b);
    }
    all.push_back({"Rgb8Interlaced",
                   9,
                   7,
                   PNG_COLOR_TYPE_RGB,
                   8,
                   samples,
                   {},
                   {},
                   true,
                   pixels});
  }
  {
    // Values that tell rounding from dropping the low byte: 129 is 0x0081 and rounds to 1, 386 is
    // 0x0182 and rounds to 2, while their high bytes are 0 and 1. 128 lies just below the step and
    // gives 0.
    const std::vector<uint32_t> v{0,     128,   129,   386,  32896,
                                  65535, 12345, 54321, 65407};
    all.push_back(
        {"Rgb16",
         3,
         1,
         PNG_COLOR_TYPE_RGB,
         16,
         big_endian(v),
         {},
         {},
         false,
         {0xFF000000u | to_8(0) << 16 | to_8(128) << 8 | to_8(129),
          0xFF000000u | to_8(386) << 16 | to_8(32896) << 8 | to_8(65535),
          0xFF000000u | to_8(12345) << 16 | to_8(54321) << 8 | to_8(65407)}});
  }
  {
    // The file order is red, green, blue, alpha, so the fourth sample of each pixel moves to the
    // top byte of the expected value. The first pixel has alpha 0 and keeps its red of 255; the
    // alpha of the second, 40000, rounds to 156.
    const std::vector<uint32_t> v{65535, 0, 30000, 0, 1000, 2000, 3000, 40000};
    all.push_back(
        {"Rgba16",
         2,
         1,
         PNG_COLOR_TYPE_RGB_ALPHA,
         16,
         big_endian(v),
         {},
         {},
         false,
         {to_8(0) << 24 | to_8(65535) << 16 | to_8(0) << 8 | to_8(30000),
          to_8(40000) << 24 | to_8(1000) << 16 | to_8(2000) << 8 |
              to_8(3000)}});
  }
  return all;
}

class PngLayoutTest : public ToolTest,
                      public ::testing::WithParamInterface<Layout> {};

// Writes the layout's raw samples as a PNG, passes it through the tool and compares every pixel as
// a whole ARGB value, so the colour under a fully transparent pixel counts too.
TEST_P(PngLayoutTest, DecodesToTheStoredPixels) {
  const Layout& layout = GetParam();
  write_raw_png(path("in.png"), layout.width, layout.height, layout.color_type,
                layout.bit_depth, layout.samples, layout.palette,
                layout.transparency, layout.interlaced);
  const ToolRun run = run_tool(
      {"posterize", "--steps", "255", path("in.png"), "-o", path("out.png")});
  // Stops here if the tool failed, since the output may then not exist to be read; its error text
  // goes into the report.
  ASSERT_EQ(run.status, 0) << run.err;
  const Picture written = read_png(path("out.png"));
  EXPECT_EQ(written.width, layout.width);
  EXPECT_EQ(written.height, layout.height);
  EXPECT_EQ(written.pixels, layout.pixels);
}

// The layout's name becomes the test's name, so it must be unique and made of letters, digits and
// underscores only, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Layouts, PngLayoutTest, ::testing::ValuesIn(layouts()),
                         [](const auto& test) { return test.param.name; });

// The fixture decoded with libjpeg's defaults, as the tool decodes it.
std::vector<uint32_t> decode_jpeg_file(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  // The error handler has to be in place before jpeg_create_decompress, which may already report
  // through it.
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
  // The output colour space is set after the header is read, because reading it fills in the
  // defaults, and before decompression starts, which fixes the output format. Asking for RGB makes
  // a grey JPEG give three equal bytes per pixel, so one row size serves both fixtures.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  std::vector<uint8_t> row(size_t(info.output_width) * 3);
  std::vector<uint32_t> pixels;
  // jpeg_read_scanlines advances output_scanline itself, which is what ends this loop. Finishing
  // the decompression is allowed only once all the rows have been read.
  while (info.output_scanline < info.output_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_read_scanlines(&info, rows, 1);
    for (size_t x = 0; x < info.output_width; ++x) {
      pixels.push_back(0xFF000000u | uint32_t(row[3 * x]) << 16 |
                       uint32_t(row[3 * x + 1]) << 8 | row[3 * x + 2]);
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  std::fclose(file);
  return pixels;
}

using JpegInputTest = ToolTest;

TEST_F(JpegInputTest, DecodesColourAndGreyToOpaqueRgb) {
  std::vector<uint8_t> rgb, grey;
  // The casts wrap at 256 for the first and last colour channels, which gives sharp jumps; 200 - i
  // falls from 200 to 48, and the grey ramp ends at 253 without wrapping. A size of 17 by 9 leaves
  // partly filled 8 by 8 blocks at the right and bottom edges.
  for (int i = 0; i < 17 * 9; ++i) {
    rgb.insert(rgb.end(), {uint8_t(i * 3), uint8_t(200 - i), uint8_t(i * 11)});
    grey.push_back(uint8_t(i * 5 / 3));
  }
  write_jpeg(path("colour.jpg"), 17, 9, rgb, 90);
  write_jpeg(path("grey.jpg"), 17, 9, grey, 90, true);
  for (const char* name : {"colour.jpg", "grey.jpg"}) {
    const ToolRun run = run_tool(
        {"posterize", "--steps", "255", path(name), "-o", path("out.png")});
    ASSERT_EQ(run.status, 0) << run.err;
    const Picture written = read_png(path("out.png"));
    EXPECT_EQ(written.width, 17);
    EXPECT_EQ(written.height, 9);
    // JPEG is lossy, so the arrays above cannot serve as the expected pixels; the same file
    // decoded here is the reference.
    EXPECT_EQ(written.pixels, decode_jpeg_file(path(name))) << name;
  }
}

}  // namespace
}  // namespace kvo::tools_test
