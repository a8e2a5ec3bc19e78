/*
 * Keeps one process-wide bound on picture size and makes zeroed pictures. The decoders test a
 * claimed size with fits_pixel_limit, throw too_large_reason when it fails, and call blank_image
 * after that, so an excessive size allocates nothing.
 */
#include "images/argb_image.h"

#include <atomic>
#include <cassert>

namespace kvodither {

namespace {

// Written once by main before any other thread runs, read by every reader.
std::atomic<int64_t> the_pixel_limit{kDefaultPixelLimit};

bool fits(int64_t width, int64_t height, int64_t limit) {
  // Each side is held to the limit before the product is formed: with limits up to kMaxPixels the
  // product stays below 2^62, so int64_t cannot overflow.
  return width >= 1 && height >= 1 && width <= limit && height <= limit &&
         width * height <= limit;
}

}  // namespace

void set_pixel_limit(int64_t limit) {
  assert(limit >= 1 && limit <= kMaxPixels);
  the_pixel_limit.store(limit, std::memory_order_relaxed);
}

int64_t pixel_limit() {
  return the_pixel_limit.load(std::memory_order_relaxed);
}

bool fits_pixel_limit(int64_t width, int64_t height) {
  return fits(width, height, pixel_limit());
}

std::string too_large_reason(int64_t width, int64_t height) {
  const std::string size = "too large: " + std::to_string(width) + " x " +
                           std::to_string(height) + " pixels, more than ";
  // The library's bound goes first because --max-pixels cannot lift it; past this test width *
  // height is also safe to form below.
  if (!fits(width, height, kMaxPixels)) {
    return size + "the library's " + std::to_string(kMaxPixels);
  }
  return size + "the limit of " + std::to_string(pixel_limit()) +
         " (--max-pixels " + std::to_string(width * height) + " lifts it)";
}

ArgbImage blank_image(int32_t width, int32_t height) {
  assert(fits(width, height, kMaxPixels));
  ArgbImage image;
  image.width = width;
  image.height = height;
  image.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height),
                      0u);
  return image;
}

}  // namespace kvodither
