#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "images/argb_image.h"

namespace kvodither {

// Decodes a whole baseline or progressive JPEG file held in memory, grey or
// colour, into opaque ARGB. Throws Failure naming `path` for a truncated or
// damaged file, a CMYK picture and a picture beyond the limit.
ArgbImage decode_jpeg(std::span<const uint8_t> bytes, const std::string& path);

}  // namespace kvodither
