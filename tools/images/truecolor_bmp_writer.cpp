/*
 * Builds an uncompressed BMP in one zero-filled buffer: file header, info header, then the rows
 * from the bottom up. Whether some pixel is not opaque settles the pixel width and the header
 * length, and every later offset follows from these. Sizes are worked out in 64 bits and checked
 * before anything is allocated or narrowed.
 */
#include "images/truecolor_bmp_writer.h"

#include <algorithm>

#include "tool_errors.h"

namespace kvodither {
namespace {

// Low byte first, as BMP wants, whatever the machine's own order.
void put16(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  out[at] = static_cast<uint8_t>(value);
  out[at + 1] = static_cast<uint8_t>(value >> 8);
}

void put32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  put16(out, at, value & 0xFFFF);
  put16(out, at + 2, value >> 16);
}

}  // namespace

std::vector<uint8_t> encode_truecolor_bmp(const ArgbImage& image,
                                          ProgressBar& bar) {
  const bool with_alpha =
      !std::all_of(image.pixels.begin(), image.pixels.end(), is_opaque);
  const uint32_t bits = with_alpha ? 32 : 24;
  const uint32_t header_size = with_alpha ? 108 : 40;
  // Rows are padded to a multiple of 4 bytes: 3 pixels of 24 bits give (72 + 31) / 32 * 4 = 12
  // bytes for 9 used.
  const uint64_t stride = (uint64_t(image.width) * bits + 31) / 32 * 4;
  const uint64_t data_at = 14 + header_size;
  const uint64_t file_size = data_at + stride * uint64_t(image.height);
  if (file_size > UINT32_MAX) {
    throw Failure("the picture is too large for a BMP file (" +
                  std::to_string(file_size) + " bytes)");
  }
  // The zeros also serve as row padding and as the header fields not set below.
  std::vector<uint8_t> out(file_size, 0);
  out[0] = 'B';
  out[1] = 'M';
  put32(out, 2, static_cast<uint32_t>(file_size));
  put32(out, 10, static_cast<uint32_t>(data_at));
  put32(out, 14, header_size);
  put32(out, 18, static_cast<uint32_t>(image.width));
  put32(out, 22, static_cast<uint32_t>(image.height));
  put16(out, 26, 1);
  put16(out, 28, bits);
  put32(out, 30, with_alpha ? 3 : 0);  // BI_BITFIELDS : BI_RGB
  put32(out, 34, static_cast<uint32_t>(stride * uint64_t(image.height)));
  if (with_alpha) {
    put32(out, 54, 0x00FF0000);  // red, green, blue and alpha masks
    put32(out, 58, 0x0000FF00);
    put32(out, 62, 0x000000FF);
    put32(out, 66, 0xFF000000);
    put32(out, 70, 0x73524742);  // 'sRGB'
  }
  const size_t width = static_cast<size_t>(image.width);
  for (int32_t y = 0; y < image.height; ++y) {
    // A positive height in the header means bottom-up, so the first row written is the picture's
    // last.
    const uint32_t* in =
        image.pixels.data() + size_t(image.height - 1 - y) * width;
    uint8_t* row = out.data() + data_at + uint64_t(y) * stride;
    for (size_t x = 0; x < width; ++x) {
      *row++ = static_cast<uint8_t>(in[x]);
      *row++ = static_cast<uint8_t>(in[x] >> 8);
      *row++ = static_cast<uint8_t>(in[x] >> 16);
      if (with_alpha) *row++ = static_cast<uint8_t>(in[x] >> 24);
    }
    bar.advance(double(y + 1) / image.height);
  }
  return out;
}

}  // namespace kvodither
