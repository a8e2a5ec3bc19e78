#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "images/argb_image.h"
#include "progress/progress_bar.h"

namespace kvodither {

// kvoZoom into a new picture. The enlarged size must fit the tool's limit.
ArgbImage zoom(const ArgbImage& image, int32_t factor);

// kvoAlphaCheck: 0 all opaque, 1 transparent and opaque only, 2 some pixel
// partly transparent.
int32_t alpha_class(const ArgbImage& image);
std::string_view describe_alpha_class(int32_t alpha_class);

struct PixelPosition {
  int32_t column;
  int32_t row;
};

// kvoSearchARGB: the first pixel whose value lies between the bounds.
std::optional<PixelPosition> search(const ArgbImage& image, uint32_t bound1,
                                    uint32_t bound2);

// kvoDrawRGB over every visible pixel.
void fill(ArgbImage& image, uint32_t color, ProgressBar& bar);

// A region of the picture, clamped to it.
ArgbImage crop(const ArgbImage& image, int32_t x, int32_t y, int32_t width,
               int32_t height);

}  // namespace kvodither
