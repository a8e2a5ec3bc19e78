/*
 * Generates repeatable ARGB test pictures, encodes pixels as PNG or JPEG files, and decodes PNG
 * and BMP files for comparison. Pictures hold 0xAARRGGBB words, which are split into R, G, B, A
 * bytes for libpng and joined again on reading. The writers take a path and report trouble through
 * googletest assertions, which end only the writer itself, so the calling test runs on. The
 * readers record a failure and return what they have. Nothing is shared between calls.
 */
#include "tools/fixture_images.h"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace kvo::tools_test {

// Uses a fixed seed and no outside source, so the same size gives the same picture in every run
// and tests can rebuild it at will.
Picture mixed_fixture(int32_t width, int32_t height) {
  Picture picture{width, height, {}};
  uint32_t state = 12345;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      // Unsigned arithmetic wraps modulo 2^32 by definition. Blue takes the top byte because the
      // low bits of such a generator repeat after a few steps.
      state = state * 1103515245u + 12345u;
      // The ramp reaches 255 in the last column: for width 7, x = 1 gives 42 and x = 6 gives 255.
      // The max keeps a picture one pixel wide from dividing by zero.
      const uint32_t red = uint32_t(x * 255 / std::max(1, width - 1));
      const uint32_t green = uint32_t(y * 255 / std::max(1, height - 1));
      const uint32_t blue = state >> 24;
      uint32_t alpha = 0xFF;
      if ((x + 3 * y) % 11 == 0) alpha = 0;
      // Comes second, so it wins where both rules hit: at x = 2, y = 3 the sums are 11 and 5, and
      // alpha ends as 0x80.
      if ((x + y) % 13 == 5) alpha = 0x80;
      picture.pixels.push_back(alpha << 24 | red << 16 | green << 8 | blue);
    }
  }
  return picture;
}

Picture few_colors_fixture(int32_t width, int32_t height,
                           const std::vector<uint32_t>& colors) {
  Picture picture{width, height, {}};
  for (int32_t i = 0; i < width * height; ++i) {
    // The colours repeat over the whole picture, not per row: two colours at width 3 start the
    // second row with the second colour. `colors` must not be empty, as its size is the divisor.
    picture.pixels.push_back(colors[size_t(i) % colors.size()]);
  }
  return picture;
}

void write_rgba_png(const std::string& path, const Picture& picture) {
  std::vector<uint8_t> rgba;
  for (uint32_t pixel : picture.pixels) {
    rgba.push_back(uint8_t(pixel >> 16));
    rgba.push_back(uint8_t(pixel >> 8));
    rgba.push_back(uint8_t(pixel));
    rgba.push_back(uint8_t(pixel >> 24));
  }
  // libpng's simplified interface wants the struct zeroed and the version set before the first
  // call.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = uint32_t(picture.width);
  image.height = uint32_t(picture.height);
  image.format = PNG_FORMAT_RGBA;
  // The second 0 is the row stride, which tells libpng that the rows lie packed without gaps.
  ASSERT_TRUE(
      png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr))
      << image.message;
}

namespace {

// No object with a destructor lives between the setjmp and the calls that
// may jump to it.
bool write_png_rows(std::FILE* file, int32_t width, int32_t height,
                    int color_type, int bit_depth,
                    const std::vector<uint8_t>* samples,
                    const std::vector<uint8_t>* palette,
                    const std::vector<uint8_t>* transparency, bool interlaced) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error in a later call by jumping back here, where setjmp then returns
  // non-zero. `png` and `info` must not be assigned after this point, or their values would be
  // undefined after the jump. The file stays open for the caller to close.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, uint32_t(width), uint32_t(height), bit_depth,
               color_type,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!palette->empty()) {
    // PNG allows at most 256 palette entries, so `palette` may hold up to 768 bytes.
    png_color colors[256];
    const size_t count = palette->size() / 3;
    for (size_t i = 0; i < count; ++i) {
      colors[i] = {(*palette)[3 * i], (*palette)[3 * i + 1],
                   (*palette)[3 * i + 2]};
    }
    png_set_PLTE(png, info, colors, int(count));
  }
  if (!transparency->empty()) {
    png_color_16 value{};
    if (color_type == PNG_COLOR_TYPE_GRAY) {
      // For grey the chunk names one transparent sample value, high byte first: bytes 1 and 0 make
      // 256. For a palette it is a list of alpha bytes, one per entry from the first.
      value.gray = uint16_t((*transparency)[0] << 8 | (*transparency)[1]);
      png_set_tRNS(png, info, nullptr, 0, &value);
    } else {
      png_set_tRNS(png, info, transparency->data(), int(transparency->size()),
                   nullptr);
    }
  }
  // Writes the header, palette and transparency set so far, so these have to be set before it.
  png_write_info(png, info);
  // Taken from the sample count, which also suits depths below 8 bits: 8 bytes over 4 rows give 2
  // per row. The samples must make up whole rows.
  const size_t row_bytes = samples->size() / size_t(height);
  // With Adam7 libpng asks for seven passes. Each pass is given the full rows, and libpng picks
  // out the pixels it needs.
  const int passes = interlaced ? png_set_interlace_handling(png) : 1;
  for (int pass = 0; pass < passes; ++pass) {
    for (int32_t y = 0; y < height; ++y) {
      png_write_row(png, samples->data() + size_t(y) * row_bytes);
    }
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

void write_raw_png(const std::string& path, int32_t width, int32_t height,
                   int color_type, int bit_depth,
                   const std::vector<uint8_t>& samples,
                   const std::vector<uint8_t>& palette,
                   const std::vector<uint8_t>& transparency, bool interlaced) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  const bool written =
      write_png_rows(file, width, height, color_type, bit_depth, &samples,
                     &palette, &transparency, interlaced);
  // Closed before the assertion, which would return from here with the file still open.
  std::fclose(file);
  ASSERT_TRUE(written);
}

void write_jpeg(const std::string& path, int32_t width, int32_t height,
                const std::vector<uint8_t>& samples, int quality, bool grey,
                bool progressive) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  // Must be in place before the compressor is created. This standard handler prints the message
  // and ends the process on a fatal error, so no error result comes back.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = JDIMENSION(width);
  info.image_height = JDIMENSION(height);
  info.input_components = grey ? 1 : 3;
  info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  // Reads the input colour space, so that is set first. It also resets quality and scan layout, so
  // those calls have to follow.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  if (progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // The row type is not const, though compression only reads the samples. Rows are packed: 10
    // RGB pixels take 30 bytes.
    JSAMPROW row = const_cast<uint8_t*>(samples.data()) +
                   size_t(info.next_scanline) * size_t(width) *
                       size_t(info.input_components);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::fclose(file);
}

Picture read_png(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    ADD_FAILURE() << path << ": " << image.message;
    return {};
  }
  // Chosen between the two read calls: it makes libpng convert any source layout to 8-bit RGBA,
  // and PNG_IMAGE_SIZE depends on it.
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
    ADD_FAILURE() << path << ": " << image.message;
    return {};
  }
  Picture picture{int32_t(image.width), int32_t(image.height), {}};
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    picture.pixels.push_back(uint32_t(rgba[i + 3]) << 24 |
                             uint32_t(rgba[i]) << 16 |
                             uint32_t(rgba[i + 1]) << 8 | rgba[i + 2]);
  }
  return picture;
}

namespace {

// Starts at the highest byte and shifts down to the first: 36 04 00 00 gives 0x436 = 1078. Up to 4
// bytes fit, and the caller checks that they exist.
uint32_t little_endian(const std::vector<uint8_t>& bytes, size_t at, int size) {
  uint32_t value = 0;
  for (int k = size - 1; k >= 0; --k)
    value = value << 8 | bytes[at + size_t(k)];
  return value;
}

}  // namespace

BmpFile read_bmp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  BmpFile bmp;
  // 54 bytes are the file header of 14 and the info header of 40, so the header fields read below
  // lie inside the data. A file that cannot be opened reads as empty and ends here too.
  if (bytes.size() < 54 || bytes[0] != 'B' || bytes[1] != 'M') {
    ADD_FAILURE() << path << " is not a BMP file";
    return bmp;
  }
  EXPECT_EQ(little_endian(bytes, 2, 4), bytes.size()) << "bfSize";
  const uint32_t offset = little_endian(bytes, 10, 4);
  bmp.width = int32_t(little_endian(bytes, 18, 4));
  bmp.height = int32_t(little_endian(bytes, 22, 4));
  bmp.bits = int32_t(little_endian(bytes, 28, 2));
  EXPECT_EQ(little_endian(bytes, 30, 4), 0u) << "biCompression";
  const uint32_t colors = 1u << bmp.bits;
  // The pixels must follow a full palette: at 8 bits, 54 + 4 * 256 = 1078.
  EXPECT_EQ(offset, 54 + 4 * colors);
  for (uint32_t i = 0; i < colors; ++i) {
    const size_t at = 54 + 4 * size_t(i);
    bmp.palette.push_back(uint32_t(bytes[at + 2]) << 16 |
                          uint32_t(bytes[at + 1]) << 8 | bytes[at]);
  }
  // BMP rows are padded to whole 4-byte units: 9 pixels at 1 bit take 4 bytes, 33 take 8.
  const size_t stride = size_t((bmp.width * bmp.bits + 31) / 32 * 4);
  EXPECT_EQ(bytes.size(), offset + stride * size_t(bmp.height));
  // The expectation above does not stop the function; this return keeps the loop below inside the
  // data.
  if (bytes.size() < offset + stride * size_t(bmp.height)) return bmp;
  const int per_byte = 8 / bmp.bits;
  const uint8_t mask = uint8_t((1 << bmp.bits) - 1);
  for (int32_t y = 0; y < bmp.height; ++y) {
    const uint8_t* row = bytes.data() + offset + size_t(y) * stride;
    for (int32_t x = 0; x < bmp.width; ++x) {
      // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 shifts by 4 and x = 1 by 0.
      const int shift = 8 - bmp.bits * (x % per_byte + 1);
      bmp.indices.push_back(uint8_t(row[x / per_byte] >> shift & mask));
    }
  }
  return bmp;
}

}  // namespace kvo::tools_test
