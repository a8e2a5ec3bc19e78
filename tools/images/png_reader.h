#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "images/argb_image.h"
#include "progress/progress_bar.h"

namespace kvodither {

inline constexpr uint8_t kPngSignature[8] = {0x89, 'P',  'N',  'G',
                                             '\r', '\n', 0x1A, '\n'};

// Decodes a whole PNG file held in memory: grey, grey with alpha, palette,
// RGB and RGBA, 1 to 16 bits, interlaced or not. A tRNS chunk becomes alpha;
// 16-bit samples are scaled to 8 bits with rounding; gamma chunks are not
// applied, the samples are taken as they are stored. A file whose image
// data could not hold the picture its header claims is refused before any
// picture is allocated. Throws Failure naming `name` for a truncated or
// damaged file and a picture beyond the library's limit.
ArgbImage decode_png(std::span<const uint8_t> bytes, const std::string& name,
                     ProgressBar& bar = ProgressBar::silent());

}  // namespace kvodither
