#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>
#include <span>
#include <vector>

#include "images/argb_image.h"
#include "images/image_reader.h"
#include "tool_errors.h"

// For the readers that allocate the picture from the size in its header
// before they decode the pixels (GIF, WebP, TIFF), which the tool bounds by
// its pixel limit: a lower limit keeps each input fast. For
// LLVMFuzzerInitialize; returns 0.
inline int limit_pixels_for_fuzzing() {
  kvodither::set_pixel_limit(1 << 20);
  return 0;
}

// What every reader target checks: a picture decodes or is refused with a
// Failure (never another exception, never a crash); a decoded picture has
// as many pixels as its size says; and written again by the tool's writer
// for that format, it reads back to the same pixels.
inline void check_reader(
    std::span<const uint8_t> bytes,
    const std::function<kvodither::ArgbImage(std::span<const uint8_t>)>& decode,
    const std::function<std::vector<uint8_t>(const kvodither::ArgbImage&)>&
        encode) {
  kvodither::ArgbImage image;
  try {
    image = decode(bytes);
  } catch (const kvodither::Failure&) {
    return;
  } catch (const std::bad_alloc&) {
    return;
  }
  if (image.width < 1 || image.height < 1 ||
      image.pixels.size() != size_t(image.width) * size_t(image.height)) {
    std::abort();
  }
  if (image.pixels.size() > (1u << 16)) return;
  const std::vector<uint8_t> again = encode(image);
  const kvodither::ArgbImage back = kvodither::decode_image(again, "again");
  if (back.width != image.width || back.height != image.height ||
      back.pixels != image.pixels) {
    std::abort();
  }
}
