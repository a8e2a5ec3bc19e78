#pragma once

#include <cstdint>
#include <vector>

#include "images/argb_image.h"
#include "progress/progress_bar.h"

namespace kvodither {

// Encodes a picture as an uncompressed bottom-up BMP of 24 bits, or of 32
// bits with an alpha mask (a BITMAPV4HEADER, as common programs read
// alpha) when some pixel is not opaque. Indexed BMP files are the
// library's to write. Pictures whose file would pass the format's 32-bit
// sizes are refused with Failure.
std::vector<uint8_t> encode_truecolor_bmp(
    const ArgbImage& image, ProgressBar& bar = ProgressBar::silent());

}  // namespace kvodither
