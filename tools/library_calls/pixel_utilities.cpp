/*
 * Wraps single library calls on ARGB pictures in types the tool can use, and cuts regions out
 * itself. Refusals and special return values are translated here: a refused zoom becomes a
 * Failure, and a negative search result an empty optional. Only fill changes the picture it is
 * given; zoom and crop return new ones.
 */
#include "library_calls/pixel_utilities.h"

#include <algorithm>
#include <cassert>

#include "kvoDither.h"
#include "library_calls/sliced_run.h"
#include "tool_errors.h"

namespace kvodither {

ArgbImage zoom(const ArgbImage& image, int32_t factor) {
  // One operand is widened before multiplying, so the check cannot overflow 32 bits; the plain
  // products below rely on it.
  assert(fits_pixel_limit(int64_t{image.width} * factor,
                          int64_t{image.height} * factor));
  ArgbImage enlarged = blank_image(image.width * factor, image.height * factor);
  if (kvoZoom(image.pixels.data(), image.width, image.height,
              enlarged.pixels.data(), factor) != 1) {
    throw Failure("the library refused to enlarge the picture");
  }
  return enlarged;
}

int32_t alpha_class(const ArgbImage& image) {
  return kvoAlphaCheck(image.pixels.data(), image.width, image.height);
}

std::string_view describe_alpha_class(int32_t alpha_class) {
  switch (alpha_class) {
    case 0:
      return "opaque";
    case 1:
      return "transparent and opaque pixels only";
    default:
      return "partly transparent pixels";
  }
}

std::optional<PixelPosition> search(const ArgbImage& image, uint32_t bound1,
                                    uint32_t bound2) {
  const int32_t found = kvoSearchARGB(image.pixels.data(), image.width,
                                      image.height, bound1, bound2);
  // A hit packs the row above bit 15 and the column below it: 0x00030005 gives column 5, row 3.
  if (found < 0) return std::nullopt;
  return PixelPosition{found & 0xFFFF, found >> 16};
}

void fill(ArgbImage& image, uint32_t color, ProgressBar& bar) {
  run_sliced(image.pixel_count(), bar, [&](int32_t start) {
    return kvoDrawRGB(image.pixels.data(), image.width, image.height, color,
                      start);
  });
}

// The origin is clamped before the size, so at least one column and row remain: in a picture 10
// wide, x 12 becomes 9 and width 5 becomes 1. The picture must not be empty, or the clamp bounds
// would cross.
ArgbImage crop(const ArgbImage& image, int32_t x, int32_t y, int32_t width,
               int32_t height) {
  x = std::clamp(x, 0, image.width - 1);
  y = std::clamp(y, 0, image.height - 1);
  width = std::clamp(width, 1, image.width - x);
  height = std::clamp(height, 1, image.height - y);
  ArgbImage part = blank_image(width, height);
  for (int32_t row = 0; row < height; ++row) {
    const uint32_t* in =
        image.pixels.data() + size_t(y + row) * size_t(image.width) + size_t(x);
    std::copy_n(in, width, part.pixels.data() + size_t(row) * size_t(width));
  }
  return part;
}

}  // namespace kvodither
