#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "images/argb_image.h"
#include "progress/progress_bar.h"

namespace kvodither {

// Decodes a whole BMP file held in memory: 1, 4 and 8 bits through a
// palette, 16, 24 and 32 bits, with the OS/2 core header or any Windows
// information header (40 to 124 bytes), bottom-up or top-down, uncompressed
// or with bit-field masks (an alpha mask gives alpha; otherwise the picture
// is opaque), or run-length coded at 8 and 4 bits. A file must be long
// enough for the rows its header claims before the picture is allocated. Throws
// Failure naming `name`.
ArgbImage decode_bmp(std::span<const uint8_t> bytes, const std::string& name,
                     ProgressBar& bar = ProgressBar::silent());

}  // namespace kvodither
