/*
 * Turns a picture into the bytes of a raw Netpbm file held in one buffer. The format decides the
 * text header and the channel count, and both fix the buffer's size before any sample is written.
 * One loop then fills it from the top row down, moving the bar after each row.
 */
#include "images/pnm_writer.h"

#include <algorithm>
#include <string>

#include "tool_errors.h"

namespace kvodither {
namespace {

// Alpha plays no part, so a transparent grey counts as grey.
bool is_grey(uint32_t pixel) {
  const uint32_t red = pixel >> 16 & 0xFF;
  return red == (pixel >> 8 & 0xFF) && red == (pixel & 0xFF);
}

}  // namespace

std::vector<uint8_t> encode_pnm(const ArgbImage& image, ImageFormat format,
                                ProgressBar& bar) {
  const std::string size =
      std::to_string(image.width) + " " + std::to_string(image.height);
  std::string header;
  size_t channels = 3;
  if (format == ImageFormat::pgm) {
    if (!std::all_of(image.pixels.begin(), image.pixels.end(), is_grey)) {
      throw Failure(
          "the picture has colours, and a PGM file holds greys only; "
          "write PPM, PAM or PNG");
    }
    header = "P5\n" + size + "\n255\n";
    channels = 1;
  } else if (format == ImageFormat::pam) {
    const bool with_alpha =
        !std::all_of(image.pixels.begin(), image.pixels.end(), is_opaque);
    channels = with_alpha ? 4 : 3;
    header = "P7\nWIDTH " + std::to_string(image.width) + "\nHEIGHT " +
             std::to_string(image.height) + "\nDEPTH " +
             std::to_string(channels) + "\nMAXVAL 255\nTUPLTYPE " +
             (with_alpha ? "RGB_ALPHA" : "RGB") + "\nENDHDR\n";
  } else {
    header = "P6\n" + size + "\n255\n";
  }
  const size_t width = static_cast<size_t>(image.width);
  std::vector<uint8_t> out(header.begin(), header.end());
  // A 3 x 2 PPM has 11 header bytes and 3 * 2 * 3 = 18 sample bytes, 29 in all.
  out.resize(header.size() + width * size_t(image.height) * channels);
  uint8_t* at = out.data() + header.size();
  for (int32_t y = 0; y < image.height; ++y) {
    const uint32_t* in = image.pixels.data() + size_t(y) * width;
    for (size_t x = 0; x < width; ++x) {
      // The check above left only greys here, so the lowest byte, blue, stands for all three.
      if (channels == 1) {
        *at++ = static_cast<uint8_t>(in[x]);
        continue;
      }
      *at++ = static_cast<uint8_t>(in[x] >> 16);
      *at++ = static_cast<uint8_t>(in[x] >> 8);
      *at++ = static_cast<uint8_t>(in[x]);
      if (channels == 4) *at++ = static_cast<uint8_t>(in[x] >> 24);
    }
    bar.advance(double(y + 1) / image.height);
  }
  return out;
}

}  // namespace kvodither
