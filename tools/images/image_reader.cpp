/*
 * Turns a file or a block of bytes into an ArgbImage, choosing the decoder by content. read_image
 * loads the bytes and passes them to decode_image, which asks sniff_format what they start as and
 * hands the whole data to the matching decoder. The name plays no part in that choice and is
 * passed on for messages.
 */
#include "images/image_reader.h"

#include <algorithm>

#include "io/input_file.h"
#include "images/bmp_reader.h"
#include "images/gif_reader.h"
#include "images/jpeg_reader.h"
#include "images/png_reader.h"
#include "images/pnm_reader.h"
#include "images/tiff_reader.h"
#include "images/webp_reader.h"
#include "tool_errors.h"

namespace kvodither {
namespace {

// The cast matters where char is signed: '\xFF' would be -1 there and never equal the byte 255.
bool starts_with(std::span<const uint8_t> bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), bytes.begin(),
                    [](char a, uint8_t b) { return uint8_t(a) == b; });
}

}  // namespace

std::optional<ImageFormat> sniff_format(std::span<const uint8_t> bytes) {
  // The length is explicit because kPngSignature has no terminating zero.
  if (starts_with(bytes, std::string_view(
                             reinterpret_cast<const char*>(kPngSignature), 8))) {
    return ImageFormat::png;
  }
  if (starts_with(bytes, "\xFF\xD8\xFF")) return ImageFormat::jpeg;
  if (starts_with(bytes, "BM") && bytes.size() >= 18) return ImageFormat::bmp;
  if (starts_with(bytes, "GIF87a") || starts_with(bytes, "GIF89a")) {
    return ImageFormat::gif;
  }
  // Bytes 4 to 7 hold the RIFF size and are skipped. The length test must come before subspan(8),
  // which is undefined on shorter data.
  if (starts_with(bytes, "RIFF") && bytes.size() >= 12 &&
      starts_with(bytes.subspan(8), "WEBP")) {
    return ImageFormat::webp;
  }
  // Explicit lengths keep the zero bytes; without them "MM\0*" would shrink to "MM" and match far
  // too much.
  if (starts_with(bytes, std::string_view("II*\0", 4)) ||
      starts_with(bytes, std::string_view("MM\0*", 4))) {
    return ImageFormat::tiff;
  }
  // The separator after the digit is required, so text such as "P2P" is not taken for Netpbm.
  if (bytes.size() >= 3 && bytes[0] == 'P' && bytes[1] >= '1' &&
      bytes[1] <= '7' &&
      (bytes[2] == ' ' || bytes[2] == '\t' || bytes[2] == '\n' ||
       bytes[2] == '\r' || bytes[2] == '#')) {
    // The bitmaps P1 and P4 have no format of their own and count as ppm, with P3 and P6.
    return bytes[1] == '7'                   ? ImageFormat::pam
           : bytes[1] == '2' || bytes[1] == '5' ? ImageFormat::pgm
                                                : ImageFormat::ppm;
  }
  return std::nullopt;
}

ArgbImage decode_image(std::span<const uint8_t> bytes, const std::string& name,
                       ProgressBar& bar) {
  const auto format = sniff_format(bytes);
  if (!format) {
    // Empty data matches no signature, so it ends up here and gets its own message.
    if (bytes.empty()) throw file_failure(name, "empty file, not an image");
    throw file_failure(name,
                       "not a picture the tool reads (PNG, JPEG, GIF, WebP, "
                       "TIFF, BMP, PPM, PGM or PAM)");
  }
  switch (*format) {
    case ImageFormat::png:
      return decode_png(bytes, name, bar);
    case ImageFormat::jpeg:
      return decode_jpeg(bytes, name, bar);
    case ImageFormat::bmp:
      return decode_bmp(bytes, name, bar);
    case ImageFormat::gif:
      return decode_gif(bytes, name, bar);
    case ImageFormat::webp:
      return decode_webp(bytes, name, bar);
    case ImageFormat::tiff:
      return decode_tiff(bytes, name, bar);
    // ppm, pgm and pam share one decoder.
    default:
      return decode_pnm(bytes, name, bar);
  }
}

ArgbImage read_image(const std::string& path, ProgressBar& bar) {
  // A temporary from read_file lives until this full expression ends, so the span stays valid
  // throughout the decoding.
  return decode_image(read_file(path), shown_name(path), bar);
}

}  // namespace kvodither
