#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "images/argb_image.h"
#include "progress/progress_bar.h"

namespace kvodither {

// Decodes a still WebP picture, lossy or lossless, with libwebp. Throws
// Failure naming `name`; an animated one is not supported.
ArgbImage decode_webp(std::span<const uint8_t> bytes, const std::string& name,
                      ProgressBar& bar = ProgressBar::silent());

}  // namespace kvodither
