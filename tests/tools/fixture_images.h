#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Picture files for the tool's tests, written and read with libpng's
// simplified interface, libjpeg and a BMP parser of their own, apart from
// the tool's readers and writers.

namespace kvo::tools_test {

struct Picture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB, top row first
};

// A small picture with something for every method: ramps in all channels,
// a few repeated colours, transparent pixels with colour bits set and
// partly transparent ones.
Picture mixed_fixture(int32_t width, int32_t height);

// A picture of the given pixels in one colour each of `colors`, repeating.
Picture few_colors_fixture(int32_t width, int32_t height,
                           const std::vector<uint32_t>& colors);

// Writes 8-bit RGBA.
void write_rgba_png(const std::string& path, const Picture& picture);

// Any PNG layout: color_type and bit_depth as libpng names them, samples
// row by row as the format stores them (16-bit samples big-endian), an
// optional palette (RGB triples) and tRNS chunk.
void write_raw_png(const std::string& path, int32_t width, int32_t height,
                   int color_type, int bit_depth,
                   const std::vector<uint8_t>& samples,
                   const std::vector<uint8_t>& palette = {},
                   const std::vector<uint8_t>& transparency = {},
                   bool interlaced = false);

// `samples` holds three bytes per pixel (RGB), or one (grey) when `grey`.
void write_jpeg(const std::string& path, int32_t width, int32_t height,
                const std::vector<uint8_t>& samples, int quality,
                bool grey = false, bool progressive = false);

// Decodes a PNG to ARGB; fails the test (and returns an empty picture) when
// it does not decode.
Picture read_png(const std::string& path);

struct BmpFile {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bits = 0;
  std::vector<uint32_t> palette;  // 0xRRGGBB, 2^bits entries
  std::vector<uint8_t> indices;   // one per pixel, rows bottom-up, no padding
};

BmpFile read_bmp(const std::string& path);

}  // namespace kvo::tools_test
