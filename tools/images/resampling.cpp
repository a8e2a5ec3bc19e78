#include "images/resampling.h"

#include <stb/stb_image_resize.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <new>

namespace kvodither {
namespace {

// One side: empty text is 0 (found from the other side).
std::optional<int32_t> parse_side(std::string_view text) {
  if (text.empty()) return 0;
  int64_t value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 1 ||
      value > kMaxPixels) {
    return std::nullopt;
  }
  return static_cast<int32_t>(value);
}

int64_t scaled(int64_t side, int64_t numerator, int64_t denominator) {
  return std::max<int64_t>(
      1, std::llround(double(side) * double(numerator) / double(denominator)));
}

}  // namespace

std::optional<SizeRequest> parse_size(std::string_view text) {
  const size_t cross = text.find_first_of("xX");
  if (cross == std::string_view::npos) return std::nullopt;
  const auto width = parse_side(text.substr(0, cross));
  const auto height = parse_side(text.substr(cross + 1));
  if (!width || !height || (*width == 0 && *height == 0)) return std::nullopt;
  return SizeRequest{*width, *height};
}

Size resized_size(SizeRequest request, bool fit, int32_t width,
                  int32_t height) {
  if (request.width == 0) {
    return {scaled(width, request.height, height), request.height};
  }
  if (request.height == 0) {
    return {request.width, scaled(height, request.width, width)};
  }
  if (!fit) return {request.width, request.height};
  // The side that meets its bound first decides.
  if (int64_t{request.width} * height <= int64_t{request.height} * width) {
    return {request.width,
            std::min<int64_t>(request.height, scaled(height, request.width, width))};
  }
  return {std::min<int64_t>(request.width, scaled(width, request.height, height)),
          request.height};
}

ArgbImage resample(const ArgbImage& image, int32_t width, int32_t height) {
  // 0xAARRGGBB words are the bytes B, G, R, A here: alpha is channel 3.
  static_assert(std::endian::native == std::endian::little,
                "the pixels are resampled as B, G, R, A bytes");
  ArgbImage result = blank_image(width, height);
  const bool shrinking = int64_t{width} * height <
                         int64_t{image.width} * image.height;
  // stb's "sRGB" takes the bytes as sRGB and filters them in linear light;
  // its "linear" filters the values as they stand.
  const stbir_colorspace space =
      shrinking ? STBIR_COLORSPACE_SRGB : STBIR_COLORSPACE_LINEAR;
  if (stbir_resize_uint8_generic(
          reinterpret_cast<const unsigned char*>(image.pixels.data()),
          image.width, image.height, 0,
          reinterpret_cast<unsigned char*>(result.pixels.data()), width,
          height, 0, 4, 3, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_CATMULLROM, space,
          nullptr) == 0) {
    // It fails only when its working memory cannot be had.
    throw std::bad_alloc();
  }
  return result;
}

}  // namespace kvodither
