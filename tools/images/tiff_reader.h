#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "images/argb_image.h"
#include "progress/progress_bar.h"

namespace kvodither {

// Decodes the first picture of a TIFF file with libtiff, in any layout its
// RGBA interface takes (bilevel, grey, palette, RGB, YCbCr, CMYK, with or
// without alpha, strips or tiles, 1 to 16 bits a sample). Throws Failure
// naming `name`. libtiff's messages are kept from stderr; the last error is
// given in the failure.
ArgbImage decode_tiff(std::span<const uint8_t> bytes, const std::string& name,
                      ProgressBar& bar = ProgressBar::silent());

}  // namespace kvodither
