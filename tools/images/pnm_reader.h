#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "images/argb_image.h"
#include "progress/progress_bar.h"

namespace kvodither {

// Decodes the first picture of a Netpbm file held in memory: PBM, PGM and
// PPM in their plain (P1 to P3) and raw (P4 to P6) forms, and PAM (P7) of
// depth 1 to 4 (grey, grey and alpha, RGB, RGB and alpha). Samples of any
// maximum from 1 to 65535 are scaled to 0 to 255 with rounding. The file
// must be long enough for every sample its header claims before the
// picture is allocated. Throws Failure naming `name`.
ArgbImage decode_pnm(std::span<const uint8_t> bytes, const std::string& name,
                     ProgressBar& bar = ProgressBar::silent());

}  // namespace kvodither
