#pragma once

#include <cstdint>
#include <vector>

#include "images/argb_image.h"
#include "progress/progress_bar.h"

namespace kvodither {

// Encodes a picture as a lossless WebP that keeps every pixel, the colour
// bits of transparent ones included. Throws Failure when libwebp fails.
std::vector<uint8_t> encode_webp(const ArgbImage& image,
                                 ProgressBar& bar = ProgressBar::silent());

}  // namespace kvodither
