#include "images/argb_image.h"

#include <cassert>

namespace kvodither {

bool fits_pixel_limit(int64_t width, int64_t height) {
  return width >= 1 && height >= 1 && width <= kMaxPixels &&
         height <= kMaxPixels && width * height <= kMaxPixels;
}

std::string too_large_reason(int64_t width, int64_t height) {
  return "too large: " + std::to_string(width) + " x " +
         std::to_string(height) + " pixels, more than the library's " +
         std::to_string(kMaxPixels);
}

ArgbImage blank_image(int32_t width, int32_t height) {
  assert(fits_pixel_limit(width, height));
  ArgbImage image;
  image.width = width;
  image.height = height;
  image.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height),
                      0u);
  return image;
}

}  // namespace kvodither
