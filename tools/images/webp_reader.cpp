#include "images/webp_reader.h"

#include <webp/decode.h>

#include <cstring>

#include "tool_errors.h"

namespace kvodither {

ArgbImage decode_webp(std::span<const uint8_t> bytes, const std::string& name,
                      ProgressBar& bar) {
  WebPBitstreamFeatures features{};
  const VP8StatusCode status =
      WebPGetFeatures(bytes.data(), bytes.size(), &features);
  if (status == VP8_STATUS_NOT_ENOUGH_DATA) {
    throw file_failure(name, "truncated WebP data");
  }
  if (status != VP8_STATUS_OK) throw file_failure(name, "damaged WebP data");
  if (features.has_animation != 0) {
    throw file_failure(name, "animated WebP pictures are not supported");
  }
  if (!fits_pixel_limit(features.width, features.height)) {
    throw file_failure(name, too_large_reason(features.width, features.height));
  }
  ArgbImage image = blank_image(features.width, features.height);
  const size_t row_bytes = size_t(image.width) * 4;
  auto* base = reinterpret_cast<uint8_t*>(image.pixels.data());
  // BGRA bytes are 0xAARRGGBB words on a little-endian machine; RGBA ones
  // are turned into them afterwards on any.
  if (WebPDecodeRGBAInto(bytes.data(), bytes.size(), base,
                         row_bytes * size_t(image.height),
                         static_cast<int>(row_bytes)) == nullptr) {
    // The size was read whole, so what is missing lies in the pixels.
    throw file_failure(name, "damaged or truncated WebP data");
  }
  for (uint32_t& pixel : image.pixels) {
    uint8_t rgba[4];
    std::memcpy(rgba, &pixel, 4);
    pixel = argb(rgba[3], rgba[0], rgba[1], rgba[2]);
  }
  bar.advance(1);
  return image;
}

}  // namespace kvodither
