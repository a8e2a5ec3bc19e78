#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "images/argb_image.h"
#include "progress/progress_bar.h"

namespace kvodither {

// Decodes a whole baseline or progressive JPEG file held in memory, grey or
// colour, into opaque ARGB. Damaged data is an error, not a grey patch:
// every warning libjpeg gives about corrupt or missing data fails the read.
// A file too small to hold the blocks its header claims is refused before
// anything is allocated. Throws Failure naming `name` for a
// truncated or damaged file, a CMYK picture and a picture beyond the
// library's limit.
ArgbImage decode_jpeg(std::span<const uint8_t> bytes, const std::string& name,
                      ProgressBar& bar = ProgressBar::silent());

}  // namespace kvodither
