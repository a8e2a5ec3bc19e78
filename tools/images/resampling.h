#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "images/argb_image.h"

namespace kvodither {

// A size given as WxH, either side left out ("800x", "x480") to be found
// from the other and the picture's proportions.
struct SizeRequest {
  int32_t width = 0;   // 0: from the height
  int32_t height = 0;  // 0: from the width
};

// "800x480", "800x" or "x480"; empty for anything else, or a side beyond
// the library's 2147483647.
std::optional<SizeRequest> parse_size(std::string_view text);

// The size a picture of width x height is resized to: exactly the size
// asked (--resize), or the largest of its proportions within it (--fit),
// enlarging as well as shrinking. Sides of at least 1.
struct Size {
  int64_t width;
  int64_t height;
};
Size resized_size(SizeRequest request, bool fit, int32_t width, int32_t height);

// The picture resampled to width x height with a Catmull-Rom filter
// (stb_image_resize), colour weighted by alpha. Shrinking is done in linear
// light, so that fine detail keeps its brightness (black and white lines a
// pixel wide become the grey of 188 they look, not 128); enlarging in the
// file's sRGB values, where linear light brings nothing but darker halos.
// The size must fit the pixel limit.
ArgbImage resample(const ArgbImage& image, int32_t width, int32_t height);

}  // namespace kvodither
