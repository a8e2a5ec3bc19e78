#pragma once

#include <cstdint>
#include <vector>

#include "images/argb_image.h"
#include "images/image_format.h"
#include "progress/progress_bar.h"

namespace kvodither {

// Encodes a picture as a raw Netpbm file of 8-bit samples: PPM (P6) or PGM
// (P5), which hold no alpha and take the colour bits of every pixel as
// they are, or PAM (P7) as RGB, or RGB_ALPHA when some pixel is not
// opaque. A PGM holds greys only: a picture with colour is refused with
// Failure. `format` is ppm, pgm or pam.
std::vector<uint8_t> encode_pnm(const ArgbImage& image, ImageFormat format,
                                ProgressBar& bar = ProgressBar::silent());

}  // namespace kvodither
